// The local server behind the activation hook.
#include "TervanAdmin.h"

#include <unistd.h>

#include <QApplication>
#include <QLocalSocket>
#include <QWidget>

namespace mirvex::ui {

QString TTervanAdmin::ActivationServerName() {
    return QString::fromLatin1(kActivationGuid) + QStringLiteral("-") + QString::number(::getuid());
}

TTervanAdmin::TTervanAdmin(const QString& name) {
    // A live copy answers on the name and keeps it (the probe brings that
    // copy to the front, as any connection does); a socket left by a copy
    // that ended without cleaning up is taken over.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(200)) {
        probe.disconnectFromServer();
        return;
    }
    QLocalServer::removeServer(name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    (void)m_server.listen(name);
    QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            socket->disconnectFromServer();
            socket->deleteLater();
            Activate();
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
