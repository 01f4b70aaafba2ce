#pragma once

#include <QDBusConnection>

namespace vexa {

/// Sets how much a Qt D-Bus connection holds of messages read and not yet freed before it stops
/// reading, so that it never stops for what the process's services hold on to.
///
/// The D-Bus library stops reading a connection once the messages it has read and not yet freed
/// pass a limit (63 MiB and 4096 descriptors by default), and reads again when enough of them are
/// freed. Qt reads on its own bus thread, but a call is freed on the thread of the object that
/// served it, the main thread, and Qt cannot turn reading back on from there ("QSocketNotifier:
/// Socket notifiers cannot be enabled or disabled from another thread"): once past the limit the
/// connection never reads again, so every later call to any of the process's services times out.
/// A message is read whole whatever the limit, and the library reads none larger than its own
/// cap (128 MiB; a larger one ends the connection). The limit is twice that cap: a call of the
/// largest size being handled on the main thread, and the next one read behind it, never stop
/// reading; the services answer or refuse a call as soon as it reaches them and keep at most a
/// few small ones per caller waiting. Descriptors: none of the services takes any, so a call
/// carrying some is refused when it arrives; the limit keeps those in flight to a quarter of what
/// the process may open. Does nothing on a connection that is not connected.
void keepReceiving(const QDBusConnection& bus);

}  // namespace vexa
