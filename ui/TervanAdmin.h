// The activation hook: another program brings this one to the front by
// connecting to a local server named from a fixed GUID and the user id.
#pragma once

#include <QLocalServer>
#include <QString>
#include <functional>

namespace mirvex::ui {

constexpr const char* kActivationGuid = "{189223AE-707E-4808-B086-EA0E67B27954}";

class TTervanAdmin {
public:
    // Listens on `name` (ActivationServerName() by default). While another
    // running copy holds the name, this copy does without.
    explicit TTervanAdmin(const QString& name = ActivationServerName());
    ~TTervanAdmin();
    TTervanAdmin(const TTervanAdmin&) = delete;
    TTervanAdmin& operator=(const TTervanAdmin&) = delete;

    static QString ActivationServerName();
    bool Listening() const { return m_server.isListening(); }
    // What a connection does; by default the program's windows are raised
    // and activated.
    std::function<void()> OnActivate;

private:
    void Activate();
    QLocalServer m_server;
};

}  // namespace mirvex::ui
