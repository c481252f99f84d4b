// The settings window: new password, server host, time-out, auto-refresh interval and the kind
// of transfer; confirming stores them, sends the password change and returns to the main window.
#pragma once

#include "client/core/LoginFlow.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qmr::ui {

class ClientApp;

class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    explicit SettingsWindow(ClientApp &app);

    // The values the login hands over before the window is shown.
    void takeHandOver(const SettingsWindowHandOver &handOver);
    void setServerHost(const QString &host);
    // Shows the window and runs its activation.
    void showAndActivate();

public slots:
    void confirm();
    void cancel();

protected:
    // The window has no close box; its own buttons are the way out.
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void activate();
    QLabel *label(const QString &name, const QString &text, int l, int t, int w, int h);
    QLineEdit *edit(const QString &name, int l, int t, int w, int h);

    ClientApp &app_;
    QString userId_;
    QString activatedHost_;
    QString activatedSsl_;
    QLabel *message_;
    QLineEdit *text1_;
    QLineEdit *text2_;
    QLineEdit *serverIp_;
    QLineEdit *reload_;
    QLineEdit *timeout_;
    QRadioButton *sslY_;
    QRadioButton *sslN_;
    QPushButton *confirm_;
    QPushButton *cancel_;
};

} // namespace qmr::ui
