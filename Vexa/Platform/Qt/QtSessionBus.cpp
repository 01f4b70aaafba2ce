#include "Vexa/Platform/Qt/QtSessionBus.h"

#include <dbus/dbus.h>

#include <climits>

namespace vexa {

void keepReceiving(const QDBusConnection& bus) {
    if (!bus.isConnected()) return;
    auto* connection = static_cast<DBusConnection*>(bus.internalPointer());
    if (!connection) return;
    // Both of the library's read limits count the same unfreed messages: their bytes and the
    // file descriptors they carry.
    dbus_connection_set_max_received_size(connection, LONG_MAX);
    dbus_connection_set_max_received_unix_fds(connection, LONG_MAX);
}

}  // namespace vexa
