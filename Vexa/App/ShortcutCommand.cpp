/*
 * Turns the words of a `meridune shortcut` command line into one blocking D-Bus call, and the
 * reply into text and an exit status. parse() checks the action and its arguments locally, so a
 * malformed command is refused before the bus is used. runShortcutCommand() then sends the call,
 * sorts error replies into statuses by their D-Bus name, and picks how to print a result by the
 * method that was called. A new action therefore needs a branch in parse(), a line in the usage
 * text and, if it answers with data, a branch that prints it.
 */
#include "Vexa/App/ShortcutCommand.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QStringList>
#include <optional>

#include "Vexa/App/VexaIntents.h"
#include "Vexa/Platform/Qt/DBusIntentService.h"

namespace vexa {

namespace {

// Long enough for the bus to start Meridune, for the action's wait for it and for a reading that
// takes two samples a second apart.
constexpr int callTimeoutMilliseconds = 30'000;

// Joins the raw words with "|" for both the usage text and the error messages; an array of cpu and
// gpu gives "cpu|gpu", an empty one "".
template <class All>
std::string choices(const All& all) {
    std::string list;
    for (const auto value : all) {
        if (!list.empty()) list += "|";
        list += toRaw(value);
    }
    return list;
}

/// Item names are the user's text from another process: no control characters reach the terminal.
std::string printable(const QString& text) {
    std::string result = text.toStdString();
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, pass the
    // `< 0x20` test and be blanked. With it, é (C3 A9) survives, while a tab (09) becomes a space.
    for (auto& c : result)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return result;
}

// The D-Bus method with its arguments in the order they are sent. The method name is compared
// again after the reply, to choose the output.
struct Call {
    QString method;
    QVariantList arguments;
};

// Returns no call and sets `problem` when the words are not offered; on success `problem` is left
// as it was. The number of arguments is checked before any of them is indexed.
std::optional<Call> parse(const std::vector<std::string>& args, std::string& problem) {
    if (args.empty()) {
        problem = "no action given";
        return std::nullopt;
    }
    const auto& action = args[0];
    const auto count = args.size() - 1;
    // Returns std::nullopt itself, which converts to the empty optional, so a branch can set the
    // problem and leave in one statement.
    const auto wrongCount = [&] {
        problem = "wrong number of arguments for " + action;
        return std::nullopt;
    };
    if (action == "read-metric") {
        if (count != 1) return wrongCount();
        // The word is looked up just to refuse unknown ones early; the text itself is sent, not
        // the enum value.
        if (!vexaShortcutMetricFromRaw(args[1])) {
            problem = "unknown metric \"" + args[1] + "\" (one of " + choices(allVexaShortcutMetrics) + ")";
            return std::nullopt;
        }
        return Call{QStringLiteral("ReadMetric"), {QString::fromStdString(args[1])}};
    }
    if (action == "select-preset") {
        if (count != 1) return wrongCount();
        if (!vexaShortcutPresetFromRaw(args[1])) {
            problem = "unknown preset \"" + args[1] + "\" (one of " + choices(allVexaShortcutPresets) + ")";
            return std::nullopt;
        }
        return Call{QStringLiteral("SelectPreset"), {QString::fromStdString(args[1])}};
    }
    if (action == "set-visibility") {
        if (count != 2) return wrongCount();
        // Visibility travels as a boolean, so anything but the two exact words is refused here.
        // The item's identifier is passed on unchecked.
        if (args[2] != "show" && args[2] != "hide") {
            problem = "visibility must be show or hide, not \"" + args[2] + "\"";
            return std::nullopt;
        }
        return Call{QStringLiteral("SetItemVisibility"), {QString::fromStdString(args[1]), args[2] == "show"}};
    }
    if (action == "open-panel") {
        if (count != 0) return wrongCount();
        return Call{QStringLiteral("OpenPanel"), {}};
    }
    if (action == "list-items") {
        // One action maps to two methods: `list-items` calls ListItems without arguments,
        // `list-items a b` calls FindItems with a single string list holding a and b.
        if (count == 0) return Call{QStringLiteral("ListItems"), {}};
        QStringList items;
        for (std::size_t i = 1; i < args.size(); ++i) items << QString::fromStdString(args[i]);
        return Call{QStringLiteral("FindItems"), {items}};
    }
    problem = "unknown action \"" + action + "\"";
    return std::nullopt;
}

}  // namespace

std::string shortcutUsage() {
    return "usage: meridune shortcut ACTION [ARGUMENT…]\n"
           "  read-metric " +
           choices(allVexaShortcutMetrics) +
           "\n"
           "  select-preset " +
           choices(allVexaShortcutPresets) +
           "\n"
           "  set-visibility ITEM-ID show|hide\n"
           "  open-panel\n"
           "  list-items [ITEM-ID…]\n"
           "Exit status: 0 done, 1 the action failed, 2 usage, 3 Meridune could not be reached.\n";
}

ShortcutExit runShortcutCommand(const std::vector<std::string>& arguments, QDBusConnection bus, const QString& service,
                                std::ostream& out, std::ostream& err) {
    // Help counts when it is the sole word, and works without a session bus.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help")) {
        out << shortcutUsage();
        return ShortcutExit::done;
    }
    std::string problem;
    const auto call = parse(arguments, problem);
    if (!call) {
        err << "meridune shortcut: " << problem << "\n" << shortcutUsage();
        return ShortcutExit::usage;
    }
    if (!bus.isConnected()) {
        err << "meridune shortcut: no session bus\n";
        return ShortcutExit::unreachable;
    }

    auto message = QDBusMessage::createMethodCall(service, QString::fromLatin1(DBusIntentService::objectPath),
                                                  QString::fromLatin1(DBusIntentService::interfaceName), call->method);
    message.setArguments(call->arguments);
    // The bus starts Meridune for the call when no process owns its name.
    message.setAutoStartService(true);
    const auto reply = bus.call(message, QDBus::Block, callTimeoutMilliseconds);

    // The order of the tests decides the status: a name under errorPrefix means the action failed
    // (1), InvalidArgs means the arguments were refused (2), and any other error, a timeout
    // included, counts as unreachable (3).
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (reply.errorName().startsWith(QString::fromLatin1(DBusIntentService::errorPrefix))) {
            err << reply.errorMessage().toStdString() << "\n";
            return ShortcutExit::failed;
        }
        if (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")) {
            err << "meridune shortcut: " << reply.errorMessage().toStdString() << "\n";
            return ShortcutExit::usage;
        }
        err << "meridune shortcut: Meridune could not be reached: " << reply.errorMessage().toStdString() << " ("
            << reply.errorName().toStdString() << ")\n";
        return ShortcutExit::unreachable;
    }

    // The other methods print nothing on success. A reply without arguments also prints nothing
    // and still ends as done.
    if (call->method == QStringLiteral("ReadMetric")) {
        if (!reply.arguments().isEmpty()) out << reply.arguments().first().toString().toStdString() << "\n";
    } else if (call->method == QStringLiteral("ListItems") || call->method == QStringLiteral("FindItems")) {
        DBusIntentService::registerTypes();
        if (!reply.arguments().isEmpty()) {
            // Prints one item per line as identifier, tab, name. printable() turns tabs and
            // newlines inside either field into spaces, so a script can split on them.
            const auto items = qdbus_cast<DBusIntentItems>(reply.arguments().first());
            for (const auto& item : items) out << printable(item.id) << "\t" << printable(item.name) << "\n";
        }
    }
    return ShortcutExit::done;
}

}  // namespace vexa
