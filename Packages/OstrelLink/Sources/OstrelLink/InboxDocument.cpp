#include "OstrelLink/InboxDocument.h"

#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "OstrelLink/JSONCoding.h"

namespace ostrellink {

using nlohmann::json;
using namespace LinkJSON;

namespace {

// Counts the bytes read since the reading last moved on; a stream bounds it.
struct Meter {
    std::size_t run = 0;
};

// Builds one value from the parser's events, the way the parser builds a document.
class ValueBuilder {
public:
    bool active() const noexcept { return !stack_.empty(); }
    void start(json::value_t type) {
        value_ = json(type);
        stack_.assign(1, &value_);
    }
    void add(json&& value) { place(std::move(value)); }
    void open(json::value_t type) { stack_.push_back(place(json(type))); }
    void key(json::string_t& key) { slot_ = &(*stack_.back())[std::move(key)]; }
    // True once the value is whole.
    bool close() {
        stack_.pop_back();
        return stack_.empty();
    }
    json take() { return std::move(value_); }

private:
    json* place(json&& value) {
        json& holder = *stack_.back();
        if (holder.is_array()) {
            holder.push_back(std::move(value));
            return &holder.back();
        }
        *slot_ = std::move(value);
        return slot_;
    }

    json value_;
    // The open arrays and objects, outermost first. An open one is the last element of its
    // holder, so none moves while it is open.
    std::vector<json*> stack_;
    json* slot_ = nullptr;
};

// The lenient reading of an inbox as a stream of parser events: only one element of "commands" is
// built at a time, read as a command and dropped; everything else is only looked at for its kind.
class InboxReader {
public:
    InboxReader(const InboxDocument::Take& take, const std::function<void()>& restart, Meter& meter)
        : take_(take), restart_(restart), meter_(meter) {}

    bool null() { return scalar(json(nullptr)); }
    bool boolean(bool value) { return scalar(json(value)); }
    bool number_integer(json::number_integer_t value) { return scalar(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return scalar(json(value)); }
    bool number_float(json::number_float_t value, const json::string_t&) { return scalar(json(value)); }
    bool string(json::string_t& value) {
        // Only a string that is kept is copied.
        if (builder_.active()) return scalar(json(std::move(value)));
        return scalar(skipping_ == 0 && depth_ <= 1 ? json(std::move(value)) : json());
    }
    bool binary(json::binary_t&) { return true; }  // not in JSON text
    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(json::string_t& key) {
        moved();
        if (builder_.active()) {
            builder_.key(key);
        } else if (skipping_ == 0 && depth_ == 1) {
            key_ = key == "schema" ? Key::schema : key == "commands" ? Key::commands : Key::other;
        }
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const json::exception& error) {
        error_ = LinkDecoder::syntaxError(error, position);
        return false;
    }

    const std::optional<LinkError>& error() const { return error_; }

    // Reads what was seen as the document reading does, so that a fault gives the same error.
    InboxDocument::Scan finish() const {
        json top = root_;
        if (top.is_object()) {
            if (schema_) top["schema"] = *schema_;
            if (commands_) top["commands"] = *commands_;
        }
        InboxDocument::Scan scan;
        scan.schema = readInt64(member(top, "schema"), "schema");
        readArray(member(top, "commands"), "commands");
        scan.skipped = skipped_;
        return scan;
    }

private:
    enum class Key { other, schema, commands };

    void moved() {
        if (!builder_.active()) meter_.run = 0;
    }

    bool scalar(json&& value) {
        moved();
        if (builder_.active()) {
            builder_.add(std::move(value));
        } else if (skipping_ != 0) {
        } else if (depth_ == 0) {
            root_ = std::move(value);
        } else if (depth_ == 1 && root_.is_object()) {
            topMember(std::move(value));
        } else if (depth_ == 2 && inCommands_) {
            ++skipped_;  // a command is an object
        }
        return true;
    }

    // A value of the document's own keys, or the stand-in of an array or object.
    void topMember(json&& value) {
        if (key_ == Key::schema) {
            schema_ = std::move(value);
        } else if (key_ == Key::commands) {
            commands_ = std::move(value);
        }
    }

    bool open(json::value_t type) {
        moved();
        if (++depth_ > LinkDecoder::maximumNesting) {
            error_ =
                LinkError::decoding(LinkError::dataCorrupted,
                                    "nested deeper than " + std::to_string(LinkDecoder::maximumNesting) + " levels");
            return false;
        }
        if (builder_.active()) {
            builder_.open(type);
        } else if (skipping_ != 0) {
        } else if (depth_ == 1) {
            root_ = json(type);
            if (type != json::value_t::object) skipping_ = depth_;
        } else if (depth_ == 2) {
            topMember(json(type));
            if (key_ == Key::commands && type == json::value_t::array) {
                // A later "commands" replaces an earlier one, as in a document.
                inCommands_ = true;
                skipped_ = 0;
                if (restart_) restart_();
            } else {
                skipping_ = depth_;
            }
        } else if (depth_ == 3 && inCommands_) {
            meter_.run = 0;
            builder_.start(type);
        } else {
            skipping_ = depth_;
        }
        return true;
    }

    bool close() {
        moved();
        if (builder_.active()) {
            if (builder_.close()) {
                element(builder_.take());
                meter_.run = 0;
            }
        } else if (skipping_ == depth_) {
            skipping_ = 0;
        } else if (depth_ == 2) {
            inCommands_ = false;
        }
        --depth_;
        return true;
    }

    void element(const json& value) {
        Command command;
        try {
            value.get_to(command);
        } catch (const LinkError&) {
            ++skipped_;
            return;
        } catch (const json::exception&) {
            ++skipped_;
            return;
        }
        take_(std::move(command));
    }

    const InboxDocument::Take& take_;
    const std::function<void()>& restart_;
    Meter& meter_;
    std::size_t depth_ = 0;
    // The depth of the array or object being passed over, or 0.
    std::size_t skipping_ = 0;
    Key key_ = Key::other;
    json root_;
    std::optional<json> schema_;
    std::optional<json> commands_;
    bool inCommands_ = false;
    std::int64_t skipped_ = 0;
    ValueBuilder builder_;
    std::optional<LinkError> error_;
};

// An open file read in pieces, byte by byte for the parser.
class FileBytes {
public:
    FileBytes(int fd, const std::function<bool()>& stop, std::size_t maximumRun, Meter& meter)
        : fd_(fd), stop_(stop), maximumRun_(maximumRun), meter_(meter) {}

    // Whether a byte is there to read; fills the buffer when it is used up.
    bool more() {
        if (position_ < filled_) return !overlong();
        if (ended_) return false;
        if (stop_ && stop_()) {
            stopped_ = true;
            ended_ = true;
            return false;
        }
        ssize_t n;
        while ((n = ::read(fd_, buffer_.get(), size)) < 0 && errno == EINTR) {
        }
        if (n < 0) failure_ = errno;
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        position_ = 0;
        filled_ = static_cast<std::size_t>(n);
        return !overlong();
    }
    char peek() const { return buffer_[position_]; }
    void advance() {
        ++position_;
        ++meter_.run;
    }

    bool stopped() const noexcept { return stopped_; }
    bool tooLong() const noexcept { return tooLong_; }
    int failure() const noexcept { return failure_; }

private:
    static constexpr std::size_t size = 64 * 1024;

    bool overlong() {
        if (meter_.run < maximumRun_) return false;
        tooLong_ = true;
        ended_ = true;
        filled_ = position_;
        return true;
    }

    int fd_;
    const std::function<bool()>& stop_;
    std::size_t maximumRun_;
    Meter& meter_;
    std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(size);
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    bool ended_ = false;
    bool stopped_ = false;
    bool tooLong_ = false;
    int failure_ = 0;
};

// The parser's view of FileBytes: an input iterator whose end is where the bytes end.
class FileIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    FileIterator() = default;
    explicit FileIterator(FileBytes* bytes) : bytes_(bytes) {}

    char operator*() const { return bytes_->peek(); }
    FileIterator& operator++() {
        bytes_->advance();
        return *this;
    }
    FileIterator operator++(int) {
        FileIterator before = *this;
        ++*this;
        return before;
    }
    // Only ever compared with the end.
    bool operator==(const FileIterator& other) const { return atEnd() == other.atEnd(); }
    bool operator!=(const FileIterator& other) const { return !(*this == other); }

private:
    bool atEnd() const { return !bytes_ || !bytes_->more(); }

    FileBytes* bytes_ = nullptr;
};

}  // namespace

namespace {

InboxDocument::Scan scanText(std::string_view bytes, const InboxDocument::Take& take,
                             const std::function<void()>& restart) {
    Meter meter;
    InboxReader reader(take, restart, meter);
    if (!json::sax_parse(bytes.data(), bytes.data() + bytes.size(), &reader)) throw *reader.error();
    return reader.finish();
}

}  // namespace

std::pair<InboxDocument, std::int64_t> InboxDocument::decodeLossy(std::string_view bytes) {
    InboxDocument inbox;
    const auto scan = scanText(
        bytes, [&](Command&& command) { inbox.commands.push_back(std::move(command)); },
        [&] { inbox.commands.clear(); });
    inbox.schema = scan.schema;
    return {std::move(inbox), scan.skipped};
}

InboxDocument::Scan InboxDocument::scanLossy(std::string_view bytes, const Take& take,
                                             const std::function<void()>& restart) {
    return scanText(bytes, take, restart);
}

std::optional<InboxDocument::Scan> InboxDocument::scanLossy(int fd, const Take& take, const std::function<bool()>& stop,
                                                            std::size_t maximumToken) {
    Meter meter;
    FileBytes bytes(fd, stop, maximumToken, meter);
    const std::function<void()> restart;
    InboxReader reader(take, restart, meter);
    const bool parsed = json::sax_parse(FileIterator(&bytes), FileIterator(), &reader);
    if (bytes.stopped()) return std::nullopt;
    if (bytes.failure() != 0) throw LinkError::posix(bytes.failure(), "could not read the inbox");
    if (bytes.tooLong()) {
        throw LinkError::decoding(LinkError::dataCorrupted,
                                  "a value longer than " + std::to_string(maximumToken) + " bytes");
    }
    if (!parsed) throw *reader.error();
    return reader.finish();
}

void to_json(json& j, const InboxDocument& value) { j = json{{"schema", value.schema}, {"commands", value.commands}}; }

void from_json(const json& j, InboxDocument& value) {
    InboxDocument out;
    out.schema = readInt64(member(j, "schema"), "schema");
    for (const auto& element : readArray(member(j, "commands"), "commands")) {
        out.commands.push_back(element.get<Command>());
    }
    value = std::move(out);
}

}  // namespace ostrellink
