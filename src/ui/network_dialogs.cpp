/*
 * Qt front ends for two network windows. ChatDialog mirrors a CChatWindow's title, incoming text
 * and outgoing text, and forwards typing, Send and Close to it; the chat calls back through its
 * changed and closeWindow hooks. ServerStatusDialog lists console rows from a CServerStatusWindow
 * in a ConsoleList and rebuilds them on a timer and after each button action. The chat hooks
 * capture the dialog, so detach must clear them before the dialog is freed or closed by the chat.
 * A closing path that has already detached does not call the chat again.
 */
#include "ui/network_dialogs.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "ui/station_text.h"
#include "window/network/chat_window.h"
#include "window/network/server_status.h"

namespace {

// The object name carries the numeric control id, as for every other control here. The button is
// not auto-default, so Enter in a line edit is left to that edit's own signal and does not also
// press a dialog button.
QPushButton* button(const QString& text, int id) {
    auto* b = new QPushButton(text);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// ---- chat window

ChatDialog::ChatDialog(CChatWindow& chat, QWidget* parent) : QDialog(parent), chat_(&chat) {
    setObjectName(QString::number(CChatWindow::kDialogId));
    setWindowTitle(CChatWindow::kTitle);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel;
    title_->setObjectName(QString::number(CChatWindow::kTitleText));
    layout->addWidget(title_);
    incoming_ = new QLabel;
    incoming_->setObjectName(QString::number(CChatWindow::kIncoming));
    incoming_->setFrameShape(QFrame::StyledPanel);
    incoming_->setWordWrap(true);
    incoming_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    incoming_->setTextFormat(Qt::PlainText);
    // Room for a whole 80-character message on two lines.
    incoming_->setMinimumWidth(incoming_->fontMetrics().horizontalAdvance(QString(48, 'x')));
    incoming_->setMinimumHeight(incoming_->fontMetrics().lineSpacing() * 3);
    layout->addWidget(incoming_);

    auto* row = new QHBoxLayout;
    outgoing_ = new QLineEdit;
    outgoing_->setObjectName(QString::number(CChatWindow::kOutgoing));
    outgoing_->setMaxLength(static_cast<int>(CChatWindow::kMaxOutgoing));
    outgoing_->setValidator(new StationTextValidator(outgoing_));
    auto* send = button("&Send", CChatWindow::kSend);
    row->addWidget(outgoing_, 1);
    row->addWidget(send);
    layout->addLayout(row);

    auto* hint = new QLabel(CChatWindow::kHint);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* closeRow = new QHBoxLayout;
    auto* closeButton = button("&Close", CChatWindow::kClose);
    closeRow->addStretch();
    closeRow->addWidget(closeButton);
    layout->addLayout(closeRow);

    // textEdited fires only for the operator's typing, not for the setText in showTexts, so
    // showing the chat's own text never echoes back into it.
    connect(outgoing_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (chat_) {
            chat_->setOutgoingText(toStationText(text));
        }
    });
    const auto sendNow = [this] {
        if (chat_) {
            chat_->Send();
        }
    };
    // Enter in the message line sends it, as in any chat.
    connect(outgoing_, &QLineEdit::returnPressed, this, sendNow);
    connect(send, &QPushButton::clicked, this, sendNow);
    connect(closeButton, &QPushButton::clicked, this, &ChatDialog::reject);

    // Both hooks capture this, so they stay valid only until detach clears them. closeWindow
    // detaches first, so the closeEvent that close() raises finds no chat and does not call Close
    // again.
    chat.changed = [this] { showTexts(); };
    chat.closeWindow = [this] {
        detach();
        close();
    };
    showTexts();
}

// Clears the chat's hooks so the chat never calls into a freed dialog.
ChatDialog::~ChatDialog() {
    detach();
}

// A second call finds chat_ null and does nothing, so every closing path may call it.
void ChatDialog::detach() {
    if (chat_) {
        chat_->changed = nullptr;
        chat_->closeWindow = nullptr;
        chat_ = nullptr;
    }
}

// Once detached there is no chat to read, so the widgets keep their last texts.
void ChatDialog::showTexts() {
    if (!chat_) {
        return;
    }
    title_->setText(fromStationText(chat_->titleText()));
    incoming_->setText(fromStationText(chat_->incomingText()));
    // The text is set only when it differs, because setText would move the cursor to the end while
    // the operator is typing.
    const QString outgoing = fromStationText(chat_->outgoingText());
    if (outgoing_->text() != outgoing) {
        outgoing_->setText(outgoing);
    }
}

// Escape and the Close button end up here. Once detached, there is no chat to ask, so the dialog
// closes on its own.
void ChatDialog::reject() {
    if (chat_) {
        chat_->Close();  // closes this window through closeWindow
    } else {
        QDialog::reject();
    }
}

void ChatDialog::closeEvent(QCloseEvent* event) {
    // The close box: the chat learns it here, since a close() from inside this event would be
    // dropped.
    if (CChatWindow* chat = chat_) {
        // The pointer is copied because detach nulls chat_. Detaching before Close clears the
        // closeWindow hook, so Close cannot call back into this dialog.
        detach();
        chat->Close();
    }
    QDialog::closeEvent(event);
}

// ---- console list

ConsoleList::ConsoleList(QWidget* parent) : QTableWidget(parent) {
    setObjectName(QString::number(CServerStatusWindow::kList));
    setColumnCount(static_cast<int>(CServerStatusWindow::kColumns.size()));
    QStringList captions;
    for (const char* caption : CServerStatusWindow::kColumns) {
        captions << caption;
    }
    setHorizontalHeaderLabels(captions);
    // Sections are fixed and fitColumns sizes them on every resize. Both scroll bars are off, so
    // the size hint has to make room for every row.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->hide();
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
}

// The height is the header, plus kRows rows at the default row height, plus the frame on both
// sides, so all rows show without a scroll bar. The width fits 56 'x' characters.
QSize ConsoleList::sizeHint() const {
    const int rows = CServerStatusWindow::kRows;
    const int rowHeight = verticalHeader()->defaultSectionSize();
    const int width = fontMetrics().horizontalAdvance(QString(56, 'x'));
    return {width + 2 * frameWidth(),
            horizontalHeader()->sizeHint().height() + rows * rowHeight + 2 * frameWidth()};
}

void ConsoleList::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    fitColumns();
}

// Each column gets its share of the viewport width, rounded down: a 400-pixel viewport and a share
// of 0.25 give a 100-pixel column. kColumnShares needs an entry for each column.
void ConsoleList::fitColumns() {
    const int width = viewport()->width();
    for (int c = 0; c < columnCount(); ++c) {
        const double share = CServerStatusWindow::kColumnShares[static_cast<std::size_t>(c)];
        setColumnWidth(c, static_cast<int>(std::floor(width * share)));
    }
}

// ---- server status

ServerStatusDialog::ServerStatusDialog(CServerStatusWindow& status, QWidget* parent)
    : QDialog(parent), status_(status) {
    setObjectName(QString::number(CServerStatusWindow::kDialogId));
    setWindowTitle(CServerStatusWindow::kTitle);
    // Modal to the spectrum window only: a chat window opened from here takes typing at once.
    setWindowModality(Qt::WindowModal);

    auto* layout = new QHBoxLayout(this);
    list_ = new ConsoleList;
    layout->addWidget(list_, 1);

    auto* column = new QVBoxLayout;
    auto* disconnect = button("&Disconnect", CServerStatusWindow::kDisconnect);
    auto* disconnectAll = button("Disconnect &all", CServerStatusWindow::kDisconnectAll);
    auto* terminate = button("&Terminate override", CServerStatusWindow::kTerminateOverride);
    auto* stop = button("Stop &server ", CServerStatusWindow::kStopServer);
    auto* message = button("Send &message", CServerStatusWindow::kSendMessage);
    auto* closeButton = button("&Close", CServerStatusWindow::kClose);
    for (QPushButton* b : {disconnect, disconnectAll, terminate, stop, message}) {
        column->addWidget(b);
    }
    column->addStretch();
    column->addWidget(closeButton);
    layout->addLayout(column);

    // Each action goes to the row selected now, -1 when none. The list is rebuilt at once instead
    // of waiting for the next timer tick.
    connect(disconnect, &QPushButton::clicked, this, [this] {
        status_.Disconnect(selectedRow());
        refresh();
    });
    connect(disconnectAll, &QPushButton::clicked, this, [this] {
        status_.DisconnectAll();
        refresh();
    });
    connect(terminate, &QPushButton::clicked, this, [this] {
        status_.TerminateOverride(selectedRow());
        refresh();
    });
    // The dialog closes only when StopServer returns true; otherwise it stays open and the timer
    // keeps refreshing.
    connect(stop, &QPushButton::clicked, this, [this] {
        if (status_.StopServer()) {
            closeWith(true);
        }
    });
    // Sending a message does not change the list, so there is no refresh.
    connect(message, &QPushButton::clicked, this, [this] { status_.SendMessage(selectedRow()); });
    // The Close button tells the status window before closing, unlike Escape, which goes through
    // reject without status_.Close.
    connect(closeButton, &QPushButton::clicked, this, [this] {
        status_.Close();
        closeWith(true);
    });

    // The first fill comes before the timer starts, so the list is full when shown rather than
    // after kRefreshMs.
    timer_.setInterval(CServerStatusWindow::kRefreshMs);
    connect(&timer_, &QTimer::timeout, this, &ServerStatusDialog::refresh);
    refresh();
    timer_.start();
}

// Only the first selection range counts; with single-row selection that is the selected row.
int ServerStatusDialog::selectedRow() const {
    const QList<QTableWidgetSelectionRange> ranges = list_->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

void ServerStatusDialog::refresh() {
    // The selection is kept by row index, not by content: if a row above vanishes between
    // refreshes, the highlight lands on another console. Setting zero rows first deletes every old
    // item, so all cells are built anew.
    const int selected = selectedRow();
    list_->setRowCount(0);
    const auto rows = status_.rows();
    list_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const CServerStatusWindow::Row& row = rows[static_cast<std::size_t>(r)];
        const std::string* texts[] = {&row.console, &row.address, &row.status};
        // Three cells per row, in the order console, address, status.
        for (int c = 0; c < 3; ++c) {
            list_->setItem(r, c, new QTableWidgetItem(fromStationText(*texts[c])));
        }
    }
    if (selected >= 0) {
        list_->selectRow(selected);
    }
}

void ServerStatusDialog::reject() {
    closeWith(false);
}

// The timer stops first, so no refresh runs on a closed dialog. accepted picks the result code
// that exec returns.
void ServerStatusDialog::closeWith(bool accepted) {
    timer_.stop();
    if (accepted) {
        QDialog::accept();
    } else {
        QDialog::reject();
    }
}
