#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace vexa {

/// A system action that failed: the stable name of its error ("NotReady", "MissingItem", …, or
/// `IntentHost::invalidArgument` for a choice the action does not offer) and the message shown to
/// the user.
struct IntentFailure {
    std::string name;
    std::string message;

    bool operator==(const IntentFailure&) const = default;
};

/// An item as the item parameter offers it.
struct IntentItem {
    std::string id;
    std::string name;

    bool operator==(const IntentItem&) const = default;
};

/// What an action answers: its value, or its failure.
template <class T>
using IntentAnswer = std::variant<T, IntentFailure>;

/// The application's system actions as the desktop's side of them (a service on the session bus)
/// calls them, in plain words. Every call is made on the main thread and answered exactly once,
/// on the main thread, possibly before it returns; once `cancel` is requested the call may end
/// without an answer.
class IntentHost {
public:
    static constexpr const char* invalidArgument = "InvalidArgument";

    using Done = std::function<void(IntentAnswer<std::monostate>)>;
    using Items = std::function<void(IntentAnswer<std::vector<IntentItem>>)>;

    virtual ~IntentHost() = default;

    /// `metric` is one of the raw values the description lists.
    virtual void readMetric(const std::string& metric, std::stop_token cancel,
                            std::function<void(IntentAnswer<std::string>)> done) = 0;
    virtual void selectPreset(const std::string& preset, std::stop_token cancel, Done done) = 0;
    virtual void setItemVisibility(const std::string& itemID, bool visible, std::stop_token cancel, Done done) = 0;
    virtual void openPanel(std::stop_token cancel, Done done) = 0;
    /// Every item, for choosing one.
    virtual void listItems(std::stop_token cancel, Items done) = 0;
    /// The items of saved identifiers, in their order; unknown ones are left out.
    virtual void findItems(std::vector<std::string> itemIDs, std::stop_token cancel, Items done) = 0;
    /// The actions with their titles, parameters and choices, and the phrases, as JSON text.
    virtual std::string description() const = 0;
};

}  // namespace vexa
