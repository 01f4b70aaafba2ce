#include "Vexa/Platform/Qt/QtSessionBus.h"

#include <dbus/dbus.h>
#include <sys/resource.h>

#include <algorithm>

namespace vexa {

void keepReceiving(const QDBusConnection& bus) {
    if (!bus.isConnected()) return;
    auto* connection = static_cast<DBusConnection*>(bus.internalPointer());
    if (!connection) return;
    // Both of the library's read limits count the same unfreed messages: their bytes and the
    // file descriptors they carry.
    dbus_connection_set_max_received_size(connection, 2 * dbus_connection_get_max_message_size(connection));
    rlimit files{};
    long descriptors = 256;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        descriptors = std::max(descriptors, static_cast<long>(files.rlim_cur / 4));
    dbus_connection_set_max_received_unix_fds(
        connection, std::min(descriptors, dbus_connection_get_max_received_unix_fds(connection)));
}

}  // namespace vexa
