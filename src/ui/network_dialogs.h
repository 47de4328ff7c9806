#pragma once

#include <QDialog>
#include <QTableWidget>
#include <QTimer>

class CChatWindow;
class CServerStatusWindow;
class QLabel;
class QLineEdit;

// Dialog 195, modeless: deletes itself when it closes.
class ChatDialog final : public QDialog {
    Q_OBJECT
public:
    ChatDialog(CChatWindow& chat, QWidget* parent);
    ~ChatDialog() override;
    // The chat is gone: the dialog closes without calling it again.
    void detach();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void showTexts();

    CChatWindow* chat_;
    QLabel* title_;
    QLabel* incoming_;
    QLineEdit* outgoing_;
};

// The console list: whole rows, grid lines, and column widths the user cannot drag.
class ConsoleList final : public QTableWidget {
    Q_OBJECT
public:
    explicit ConsoleList(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitColumns();
};

// Dialog 180, modal: the five console slots, refreshed every 1.5 s.
class ServerStatusDialog final : public QDialog {
    Q_OBJECT
public:
    ServerStatusDialog(CServerStatusWindow& status, QWidget* parent);
    void refresh();
    // The selected row, -1 for none.
    int selectedRow() const;

protected:
    void reject() override;  // Escape: closes, the chat windows stay

private:
    void closeWith(bool accepted);

    CServerStatusWindow& status_;
    ConsoleList* list_;
    QTimer timer_;
};
