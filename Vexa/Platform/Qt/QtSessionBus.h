#pragma once

#include <QDBusConnection>

namespace vexa {

/// Lets a Qt D-Bus connection take in messages of any size for as long as it lives.
///
/// The D-Bus library stops reading a connection once the messages it has read and not yet freed
/// pass a limit (63 MiB by default), and reads again when enough of them are freed. Qt reads on
/// its own bus thread, but a call is freed on the thread of the object that served it, the main
/// thread, and Qt cannot turn reading back on from there ("QSocketNotifier: Socket notifiers
/// cannot be enabled or disabled from another thread"): after one call of more than the limit
/// the connection never reads again, so every later call to any of the process's services times
/// out. Without the limit reading is never turned off; the bus daemon's own limits still bound
/// what can be sent, and the services refuse oversized arguments as soon as they see them.
/// Does nothing on a connection that is not connected.
void keepReceiving(const QDBusConnection& bus);

}  // namespace vexa
