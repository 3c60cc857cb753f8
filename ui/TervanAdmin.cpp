// The local server behind the activation hook.
#include "TervanAdmin.h"

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QLocalSocket>
#include <QWidget>
#include <cstring>
#include <memory>

namespace mirvex::ui {

namespace {

// What a starting copy sends to the one that holds the name.
constexpr const char* kProbeMarker = "probe";

}  // namespace

QString TTervanAdmin::ActivationServerName() {
    return QString::fromLatin1(kActivationGuid) + QStringLiteral("-") + QString::number(::getuid());
}

TTervanAdmin::TTervanAdmin(const QString& name) {
    // A live copy answers on the name and keeps it; a socket left by a copy
    // that ended without cleaning up is taken over. The probe says that it
    // is one, so that starting a second copy does not bring the first to
    // the front: only a plain connection does.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(200)) {
        probe.write(kProbeMarker);
        probe.waitForBytesWritten(200);
        probe.disconnectFromServer();
        return;
    }
    QLocalServer::removeServer(name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    (void)m_server.listen(name);
    QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            // A probe writes its marker as soon as it connects; any other
            // connection activates once it has said nothing else for a
            // moment, or has gone.
            auto decided = std::make_shared<bool>(false);
            const auto decide = [this, socket, decided] {
                if (*decided) return;
                *decided = true;
                const bool probe = socket->readAll().startsWith(kProbeMarker);
                socket->disconnectFromServer();
                socket->deleteLater();
                if (!probe) Activate();
            };
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, decide] {
                if (socket->bytesAvailable() >= static_cast<qint64>(std::strlen(kProbeMarker))) decide();
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, decide);
            QTimer::singleShot(100, socket, decide);
        }
    });
}

TTervanAdmin::~TTervanAdmin() { m_server.close(); }

void TTervanAdmin::Activate() {
    if (OnActivate) {
        OnActivate();
        return;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        w->raise();
        w->activateWindow();
    }
}

}  // namespace mirvex::ui
