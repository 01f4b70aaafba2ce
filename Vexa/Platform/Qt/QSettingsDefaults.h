#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Vexa/Platform/Defaults.h"

namespace vexa {

/// Defaults kept in an INI file through QSettings.
///
/// Data is kept as a byte array, so it stays apart from text; every other value is kept as text
/// (a Boolean as "1" or "0"), which is all an INI file can tell apart, and the typed readings
/// convert it back. The one difference from a typed store: a double strictly between -1 and 1,
/// other than 0, reads as a false Boolean by the rule for text.
///
/// Each write is synced at once and reported: a write that did not reach the file returns false
/// and leaves the previous value in place. Keys containing "/" or "\" (the INI backend's group
/// separators) are refused. A file holding a value written as "@Variant(…)" (never written here;
/// Qt would decode it with no bound on the lengths it claims) is neither read nor written.
class QSettingsDefaults final : public Defaults {
public:
    /// The file "defaults.ini" in the app's folder of $XDG_CONFIG_HOME (~/.config when unset).
    QSettingsDefaults();
    explicit QSettingsDefaults(std::string filePath);
    ~QSettingsDefaults() override;

    static std::string standardFilePath();
    const std::string& filePath() const { return path_; }

    bool contains(const std::string& key) const override;
    std::optional<Value> value(const std::string& key) const override;
    bool setValue(const std::string& key, const Value& value) override;
    bool remove(const std::string& key) override;
    std::string location() const override { return path_; }

private:
    /// Whether the file holds a value written as "@Variant(…)"; the file is read for it again only
    /// once it changed.
    bool holdsVariantValues() const;

    std::string path_;
    struct VariantScan;
    std::unique_ptr<VariantScan> variantScan_;
};

}  // namespace vexa
