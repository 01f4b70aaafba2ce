#pragma once

#include <QDBusConnection>
#include <QString>
#include <ostream>
#include <string>
#include <vector>

namespace vexa {

/// How `meridune shortcut …` ends.
enum class ShortcutExit {
    done = 0,         // the action ran; its result, if any, is on standard output
    failed = 1,       // Meridune ran the action and it failed; its message is on standard error
    usage = 2,        // the command or one of its arguments is not offered
    unreachable = 3,  // Meridune could not be reached or started, or did not answer
};

/// `meridune shortcut read-metric|select-preset|set-visibility|open-panel|list-items …`: runs one
/// system action in the running Meridune over the session bus (the bus starts Meridune when it is
/// not running) and prints the result, or the action's message. `arguments` are those after
/// "shortcut". Blocks until the answer; a command-line program, never the application itself.
ShortcutExit runShortcutCommand(const std::vector<std::string>& arguments, QDBusConnection bus, const QString& service,
                                std::ostream& out, std::ostream& err);

/// The usage text.
std::string shortcutUsage();

}  // namespace vexa
