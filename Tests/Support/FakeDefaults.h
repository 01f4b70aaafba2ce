#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Vexa/Platform/Defaults.h"

namespace vexa::testing {

/// In-memory defaults that keep each value's type and count the writes made to them.
class FakeDefaults final : public Defaults {
public:
    bool contains(const std::string& key) const override { return values_.count(key) > 0; }

    std::optional<Value> value(const std::string& key) const override {
        auto found = values_.find(key);
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }

    bool setValue(const std::string& key, const Value& value) override {
        ++writeCount_;
        writtenKeys_.push_back(key);
        if (failsWrites_) return false;
        values_[key] = value;
        return true;
    }

    bool remove(const std::string& key) override {
        ++removeCount_;
        if (failsWrites_) return false;
        values_.erase(key);
        return true;
    }

    /// Stores a value without counting it, to set up what a test starts from.
    void seed(const std::string& key, Value value) { values_[key] = std::move(value); }
    /// Makes every later write and removal fail (and store nothing).
    void setFailsWrites(bool fails) { failsWrites_ = fails; }

    int writeCount() const { return writeCount_; }
    int removeCount() const { return removeCount_; }
    const std::vector<std::string>& writtenKeys() const { return writtenKeys_; }
    const std::map<std::string, Value>& values() const { return values_; }

private:
    std::map<std::string, Value> values_;
    int writeCount_ = 0;
    int removeCount_ = 0;
    bool failsWrites_ = false;
    std::vector<std::string> writtenKeys_;
};

}  // namespace vexa::testing
