#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace vexa {

class DBusMenuExporter;

/// (iiay): one pixmap of a StatusNotifierItem, ARGB32 in network byte order.
struct StatusNotifierPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;
    bool operator==(const StatusNotifierPixmap&) const = default;
};
using StatusNotifierPixmaps = QList<StatusNotifierPixmap>;

/// (sa(iiay)ss): icon name, icon pixmaps, title, text.
struct StatusNotifierToolTip {
    QString iconName;
    StatusNotifierPixmaps pixmaps;
    QString title;
    QString text;
};

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip);

/// Registers the item's types with Qt D-Bus; safe to call more than once.
void registerStatusNotifierTypes();

/// The pixmap of an image as the protocol carries it.
StatusNotifierPixmap statusNotifierPixmap(const QImage& image);

/// One StatusNotifierItem on a session-bus connection of its own, so every item has its own
/// well-known name and the watcher drops it when the connection closes. It publishes what it is
/// given and tells the host only about values that changed.
class StatusNotifierItem final : public QObject {
    Q_OBJECT
public:
    static constexpr char watcherService[] = "org.kde.StatusNotifierWatcher";
    static constexpr char watcherPath[] = "/StatusNotifierWatcher";
    static constexpr char itemPath[] = "/StatusNotifierItem";

    /// `carriesLabel`: the item publishes the `XAyatanaLabel` properties, for hosts that show a
    /// label. Hosts that draw the icon must not see them: MATE's panel (1.27) puts even an empty
    /// label in place of the icon, and the item shrinks to nothing.
    explicit StatusNotifierItem(bool carriesLabel = false);
    ~StatusNotifierItem() override;

    /// Whether the item's connection and name are up.
    bool isConnected() const;
    QString serviceName() const { return serviceName_; }
    DBusMenuExporter& menu() { return *menu_; }

    /// Asks the watcher to list the item (again whenever a watcher appears).
    void registerWithWatcher();

    void setId(const QString& id) { id_ = id; }
    void setTitle(const QString& title);
    void setActive(bool active);
    void setPixmaps(StatusNotifierPixmaps pixmaps);
    void setIconName(const QString& name);
    void setToolTip(const QString& title);
    void setLabel(const QString& label, const QString& guide);

    // Published values, read by the adaptor.
    QString id() const { return id_; }
    QString title() const { return title_; }
    QString status() const { return active_ ? QStringLiteral("Active") : QStringLiteral("Passive"); }
    const StatusNotifierPixmaps& pixmaps() const { return pixmaps_; }
    QString iconName() const { return iconName_; }
    StatusNotifierToolTip toolTip() const;
    QString label() const { return label_; }
    QString labelGuide() const { return guide_; }
    int iconChanges() const { return iconChanges_; }

    /// The host's requests, with the point on screen it gives.
    std::function<void(int x, int y)> onActivate;
    std::function<void(int x, int y)> onSecondaryActivate;
    std::function<void(int x, int y)> onContextMenu;

signals:
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    QString connectionName_;
    QDBusConnection connection_;
    QString serviceName_;
    std::unique_ptr<DBusMenuExporter> menu_;
    QObject* watcherWatch_ = nullptr;
    bool registered_ = false;

    QString id_, title_, iconName_, toolTip_, label_, guide_;
    bool active_ = false;
    StatusNotifierPixmaps pixmaps_;
    int iconChanges_ = 0;
};

class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(vexa::StatusNotifierPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(vexa::StatusNotifierPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(vexa::StatusNotifierPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(vexa::StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return item_->id(); }
    QString title() const { return item_->title(); }
    QString status() const { return item_->status(); }
    int windowId() const { return 0; }
    QString iconName() const { return item_->iconName(); }
    StatusNotifierPixmaps iconPixmap() const { return item_->pixmaps(); }
    QString empty() const { return {}; }
    StatusNotifierPixmaps noPixmaps() const { return {}; }
    StatusNotifierToolTip toolTip() const { return item_->toolTip(); }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const;

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);
    void ProvideXdgActivationToken(const QString& token);

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

protected:
    StatusNotifierItem* item_;
};

/// The item's interface with the label a host shows beside (or instead of) the icon.
class StatusNotifierLabelItemAdaptor final : public StatusNotifierItemAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)
public:
    explicit StatusNotifierLabelItemAdaptor(StatusNotifierItem* item);

    QString label() const { return item_->label(); }
    QString labelGuide() const { return item_->labelGuide(); }
    uint orderingIndex() const { return 0; }

signals:
    void XAyatanaNewLabel(const QString& label, const QString& guide);
};

}  // namespace vexa

Q_DECLARE_METATYPE(vexa::StatusNotifierPixmap)
Q_DECLARE_METATYPE(vexa::StatusNotifierToolTip)
