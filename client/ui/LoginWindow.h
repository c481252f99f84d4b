// The login window: id and password, the login on "確定" or Enter, and "結束作業".
#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QLabel;

namespace qmr {
class Inet;
}

namespace qmr::ui {

class ClientApp;

class LoginWindow : public QWidget {
    Q_OBJECT

public:
    explicit LoginWindow(ClientApp &app);

    void setIdText(const QString &text);
    // Chooses changeY: after the login the settings window opens instead of the main window.
    void chooseSettingsNext();
    bool settingsNext() const;
    void showCentred();

public slots:
    void login();

protected:
    // The window has no close box; its own buttons are the way out.
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setBusy(bool busy);

    ClientApp &app_;
    QLineEdit *id_;
    QLineEdit *password_;
    QPushButton *confirm_;
    QPushButton *exit_;
    QRadioButton *changeN_;
    QRadioButton *changeY_;
    QLabel *version_;
    Inet *inet_;
};

} // namespace qmr::ui
