#include "Unit1.h"

#include <algorithm>
#include <array>

#include <QAbstractTextDocumentLayout>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QToolButton>

#include "guard.h"
#include "settings.h"
#include "statusbar.h"
#include "toolstrip.h"
#include "ui_Unit1.h"
#include "windowlook.h"

void InitVornResources() {
    // The images live in a static library, where the linker would drop them unless
    // something refers to them.
    static const bool done = [] {
        Q_INIT_RESOURCE(vorn);
        return true;
    }();
    (void)done;
}

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), ui(new Ui::TForm1) {
    InitVornResources();
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form1"));
    Messbar = ui->Messbar;

    setFont(WindowFont());
    setProperty(kHelpFileProperty, QString::fromLatin1(kHelpFileName));

    ui->N1->setSeparator(true);
    ui->N2->setSeparator(true);
    ui->ToolButton7->setSeparator(true);
    ui->ToolButton4->setSeparator(true);
    FitToolBar(ui->ToolBar1, QSize(23, 22), 8);

    ui->Editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    ui->Editor->installEventFilter(this);

    ConnectCommand(ui->Openfile1, &TForm1::OpenClick);
    ConnectCommand(ui->Savecurrent1, &TForm1::SaveClick);
    ConnectCommand(ui->Clear1, &TForm1::Clear1Click);
    ConnectCommand(ui->Quit1, &TForm1::Quit1Click);
    ConnectCommand(ui->Encrypt1, &TForm1::Encrypt1Click);
    ConnectCommand(ui->Decrypt1, &TForm1::Decrypt1Click);
    ConnectCommand(ui->ChangeFont1, &TForm1::ChangeFont1Click);
    ConnectCommand(ui->Contents1, &TForm1::Contents1Click);
    ConnectCommand(ui->About1, &TForm1::About1Click);
    ConnectCommand(ui->ToolButton1, &TForm1::Clear1Click);
    ConnectCommand(ui->ToolButton2, &TForm1::Encrypt1Click);
    ConnectCommand(ui->ToolButton3, &TForm1::Decrypt1Click);
    ConnectCommand(ui->ToolButton6, &TForm1::OpenClick);
    ConnectCommand(ui->ToolButton8, &TForm1::SaveClick);
    ConnectCommand(ui->ToolButton5, &TForm1::Contents1Click);
    connect(ui->Editor, &QPlainTextEdit::textChanged, this,
            [this] { Guarded([this] { EditorChange(ui->Editor); }); });

    CreateDialogs();
    ui->Editor->setFocus();

    SetOuterGeometry(QRect(321, 105, 420, 263));  // the designed placement
    Guarded([this] { FormCreate(this); });
}

TForm1::~TForm1() {
    delete ui;
}

void TForm1::ConnectCommand(QAction* action, void (TForm1::*handler)(QObject*)) {
    connect(action, &QAction::triggered, this,
            [this, action, handler] { Guarded([&] { (this->*handler)(action); }); });
}

void TForm1::Guarded(const std::function<void()>& handler) {
    RunGuarded([this](const QString& message) { questions_->ShowError(message); }, handler);
}

void TForm1::SetQuestions(std::unique_ptr<Questions> questions) {
    if (questions) questions_ = std::move(questions);  // the window always has someone to ask
}

QPlainTextEdit* TForm1::editor() const {
    return ui->Editor;
}

namespace {

// Decides, without shaping, whether a block certainly shows as one line. Laying out
// every block of a large text costs seconds; most blocks of ordinary text are shorter
// than the editor is wide, and for those the sum of the characters' own advances with
// room to spare for kerning settles it. Anything else is left to the editor's layout.
// The answer must not depend on whether the editor has laid the block out (it has for
// the blocks in view), so it is "fits" only where the layout cannot disagree.
class OneLineTest {
public:
    OneLineTest(const QFont& font, bool wraps, qreal width)
        : metrics_(font), wraps_(wraps), width_(width) {}

    bool Fits(const QString& text) {
        if (text.contains(QChar::LineSeparator)) return false;
        if (!wraps_) return true;
        // Every character is looked at, however short the text: a tab reaches to the
        // next tab stop, and characters of other scripts (and any that the font lacks)
        // come from fallback fonts, wider than the widest character of the editor's own.
        qreal sum = 0;
        for (const QChar c : text) {
            const char16_t code = c.unicode();
            // Controls and tabs, and scripts whose shaping changes widths.
            if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code >= kTableSize) return false;
            if (advance_[code] < 0) advance_[code] = metrics_.horizontalAdvance(c);
            sum += advance_[code];
            if (sum * 1.03 + 2 >= width_) return false;
        }
        return true;
    }

private:
    static constexpr char16_t kTableSize = 0x300;  // Latin, up to the combining marks
    QFontMetricsF metrics_;
    bool wraps_;
    qreal width_;
    std::array<qreal, kTableSize> advance_ = MakeUnknown();

    static std::array<qreal, kTableSize> MakeUnknown() {
        std::array<qreal, kTableSize> table{};
        table.fill(-1);
        return table;
    }
};

}  // namespace

QStringList TForm1::EditorLines() const {
    QTextDocument* doc = ui->Editor->document();
    // The editor lays its text out at the width of its viewport, less the margins. The
    // quick test below only needs a width no wider than that; the layout has the last word.
    const bool wraps = ui->Editor->lineWrapMode() != QPlainTextEdit::NoWrap;
    const qreal width = ui->Editor->viewport()->width() - 2 * doc->documentMargin();
    OneLineTest oneLine(doc->defaultFont(), wraps, width);

    QStringList lines;
    lines.reserve(doc->blockCount());
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        QTextLayout* tl = block.layout();
        const bool laidOut = tl->lineCount() > 0;
        if (!laidOut && oneLine.Fits(text)) {
            lines.append(text);
            continue;
        }
        // Asking for the block's rectangle makes the editor's layout lay the block out.
        if (!laidOut) doc->documentLayout()->blockBoundingRect(block);
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            QString shown = text.mid(line.textStart(), line.textLength());
            if (shown.endsWith(QChar::LineSeparator)) shown.chop(1);
            lines.append(shown);
        }
        // Blocks out of view need not keep their glyphs; the editor lays them out
        // again when it shows them.
        if (!laidOut) tl->clearLayout();
    }
    // The empty line after a final line break (and the one line of an empty editor)
    // is not a line of the text.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

void TForm1::LoadEditorText(const QString& text) {
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(u'\r', u'\n');
    QTextCursor cursor(ui->Editor->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(normal);
    cursor.endEditBlock();
    cursor.movePosition(QTextCursor::Start);
    ui->Editor->setTextCursor(cursor);
}

void TForm1::SetStatusText(const QString& text) {
    Messbar->statusPanel()->setText(text);
    Messbar->repaint();
}

QString TForm1::StatusText() const {
    return Messbar->statusPanel()->text();
}

void TForm1::DrawBusyImage() {
    Messbar->drawBusyImage();
}

void TForm1::EraseBusyImage() {
    Messbar->eraseBusyImage();
}

void TForm1::SetBusyCursor(bool busy) {
    if (busy) {
        setCursor(Qt::WaitCursor);
        repaint();
        ui->Editor->viewport()->setCursor(Qt::WaitCursor);
        ui->Editor->repaint();
    } else {
        unsetCursor();
        repaint();
        ui->Editor->viewport()->setCursor(Qt::IBeamCursor);
        ui->Editor->repaint();
    }
}

void TForm1::ShowInformation(const QString& text) {
    questions_->ShowInformation(text);
}

void TForm1::EditorChange(QObject* /*Sender*/) {
    Messbar->statusPanel()->clear();
}

void TForm1::FormCreate(QObject* /*Sender*/) {
    const vorn::settings::WindowState state =
        vorn::settings::ReadWindowState(vorn::settings::SettingsPath());
    if (state.max) {
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    // The settings give positions and sizes of at most 16 bits, so no edge overflows.
    QRect outer(state.left, state.top, state.width, state.height);
    const QList<QScreen*> screens = QGuiApplication::screens();
    QRect desktop;
    for (const QScreen* screen : screens) desktop |= screen->geometry();
    // A window larger than all screens together cannot be seen whole, and its image
    // alone would take gigabytes; it is made as large as they are.
    if (!desktop.isEmpty()) outer.setSize(outer.size().boundedTo(desktop.size()));
    // A placement that no screen shows at all would leave the window out of reach.
    const bool seen = std::any_of(screens.begin(), screens.end(), [&](const QScreen* screen) {
        return screen->geometry().intersects(outer);
    });
    if (!seen && !screens.isEmpty()) outer = QRect(10, 10, 420, 290);
    SetOuterGeometry(outer);
}

void TForm1::FormClose(QObject* /*Sender*/) {
    vorn::settings::WindowState state;
    state.max = isMaximized();
    const QRect outer = OuterGeometry();
    state.left = outer.x();
    state.top = outer.y();
    state.height = outer.height();
    state.width = outer.width();
    vorn::settings::WriteWindowState(vorn::settings::SettingsPath(), state);
}

void TForm1::SetOuterGeometry(const QRect& outer) {
    wantedOuter_ = outer;
    fitPending_ = true;
    move(outer.topLeft());
    resize(outer.width() - frameMargins_.left() - frameMargins_.right(),
           outer.height() - frameMargins_.top() - frameMargins_.bottom());
    FitFrame();
}

void TForm1::FitFrame() {
    if (!isVisible() || isMinimized() || isMaximized() || isFullScreen()) return;
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    if (margins.isNull()) return;  // not framed (yet), or no window manager at all
    frameMargins_ = margins;
    if (!fitPending_) return;
    fitPending_ = false;
    resize(wantedOuter_.width() - margins.left() - margins.right(),
           wantedOuter_.height() - margins.top() - margins.bottom());
    move(wantedOuter_.topLeft());
}

QRect TForm1::OuterGeometry() const {
    if (!isMinimized()) return frameGeometry();
    // A minimized window is saved with the placement it has when restored.
    return normalGeometry().marginsAdded(frameMargins_);
}

void TForm1::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    FitFrame();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FitFrame();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FitFrame();
}

void TForm1::closeEvent(QCloseEvent* event) {
    Guarded([this] { FormClose(this); });
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Editor && event->type() == QEvent::KeyPress) {
        // Tab belongs to focus navigation even when no other control takes the focus;
        // the editor would otherwise put it into the text.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
            focusNextPrevChild(key->key() == Qt::Key_Tab &&
                               (key->modifiers() & Qt::ShiftModifier) == 0);
            return true;
        }
    }
    if (watched == ui->Editor && event->type() == QEvent::ShortcutOverride) {
        // The editor claims some of these keys for itself (Ctrl+Del deletes a word);
        // refusing the override lets the menu command run instead.
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(
            QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
        for (const QAction* action : {ui->Openfile1, ui->Savecurrent1, ui->Clear1, ui->Quit1,
                                      ui->Encrypt1, ui->Decrypt1, ui->Contents1}) {
            if (action->shortcut() == pressed) {
                event->ignore();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
