/*
 * Implements the dialog frame and the single path by which it ends. open() puts the dialog on an
 * overlay layer, and exec() wraps that in a future the caller can await. Buttons, Escape and
 * queued answers go through choose(), which runs the matching action; a closed layer and the
 * destructor go straight to finish(), which runs none. finish() takes effect once, guarded by
 * _finished, then emits the choice and removes the layer. Theme changes lead to restyle() and
 * language changes to the virtual retranslate().
 */
#include "app/presentation/dialogs/DesktopDialog.h"

#include "app/presentation/dialogs/DialogButtonRow.h"
#include "app/presentation/dialogs/DialogCard.h"
#include "app/presentation/overlay/Overlay.h"
#include "foundation/controls/ZaqButton.h"
#include "foundation/controls/ZaqTextButton.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Icons.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QCoroFuture>
#include <QEvent>
#include <QFuture>
#include <QKeyEvent>
#include <QPainter>
#include <QPromise>
#include <QQueue>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// One queue shared by all dialogs, created on first use. Each successful open() takes one entry
// from the front, so answers left over carry on to later dialogs until cleared.
QQueue<DesktopDialog::Choice>& nextAnswers() {
    static QQueue<DesktopDialog::Choice> answers;
    return answers;
}

} // namespace

// The key wins when both are set; the literal is used only with an empty key.
QString DesktopDialog::Text::resolved() const {
    return key.isEmpty() ? literal : locales::text(key.constData());
}

DesktopDialog::DesktopDialog(QString iconName, Text title, QWidget* content, Text primaryLabel,
                             std::optional<Text> secondaryLabel, QWidget* parent)
    : QWidget(parent)
    , _iconName(std::move(iconName))
    , _title(std::move(title))
    , _content(content) {
    setAttribute(Qt::WA_StyledBackground, false);
    setMinimumWidth(kMinWidth);
    setMaximumWidth(kMaxWidth);

    auto* layout = new QVBoxLayout(this);
    // The top margin is 8 + 24 = 32, which keeps the content clear of the accent bar that
    // paintEvent() draws over the dialog's own area.
    layout->setContentsMargins(24, dialogCard::kAccentBarHeight + 24, 24, 20);
    layout->setSpacing(0);

    _disc = new QLabel(this);
    _disc->setFixedSize(kDiscSize, kDiscSize);
    layout->addWidget(_disc, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    _titleLabel = new QLabel(this);
    _titleLabel->setAlignment(Qt::AlignCenter);
    _titleLabel->setWordWrap(true);
    layout->addWidget(_titleLabel);

    if (_content) {
        layout->addSpacing(12);
        layout->addWidget(_content);
    }
    layout->addSpacing(24);

    _buttons = new DialogButtonRow(this);
    // A button gets the key itself instead of the resolved text, and a literal label only when
    // there is no key. retranslate() below refreshes just the title.
    _primary = new ZaqButton(primaryLabel.key.isEmpty() ? "" : primaryLabel.key.constData());
    if (primaryLabel.key.isEmpty())
        _primary->setLiteralLabel(primaryLabel.literal);
    _primary->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _buttons->addButton(_primary);
    connect(_primary, &ZaqButton::clicked, this, [this] { choose(Choice::primary); });
    if (secondaryLabel) {
        _secondary = new ZaqTextButton(secondaryLabel->key.isEmpty() ? "" : secondaryLabel->key.constData());
        if (secondaryLabel->key.isEmpty())
            _secondary->setLiteralLabel(secondaryLabel->literal);
        _buttons->addButton(_secondary);
        connect(_secondary, &ZaqTextButton::clicked, this, [this] { choose(Choice::secondary); });
    }
    layout->addWidget(_buttons);

    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { restyle(); });
    restyle();
    // Runs this class's version even for a subclass, whose part is not constructed yet; a subclass
    // with texts of its own calls retranslate() again from its constructor.
    retranslate();
}

DesktopDialog::~DesktopDialog() {
    // Whoever waits for the answer must not wait forever.
    finish(Choice::dismissed);
}

QString DesktopDialog::titleText() const {
    return _titleLabel->text();
}

QString DesktopDialog::primaryText() const {
    return _primary->labelText();
}

QString DesktopDialog::secondaryText() const {
    return _secondary ? _secondary->labelText() : QString();
}

// Rich text goes through a QTextDocument to strip the markup. Content that is not a QLabel yields
// an empty string, so dialogs with composite content override this.
QString DesktopDialog::contentText() const {
    if (auto* label = qobject_cast<QLabel*>(_content)) {
        if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text()))
            return label->text();
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
    }
    return {};
}

QSize DesktopDialog::sizeHint() const {
    // As wide as the longest line wants unwrapped, so a short title stays on one line; a longer
    // text wraps at the widest the dialog may be.
    int widest = unwrappedWidth(_titleLabel);
    if (auto* label = qobject_cast<QLabel*>(_content))
        widest = std::max(widest, unwrappedWidth(label));
    else if (_content)
        widest = std::max(widest, _content->sizeHint().width());
    widest = std::max(widest, _buttons->sizeHint().width());
    const QMargins margins = layout()->contentsMargins();
    QSize hint = QWidget::sizeHint();
    // With side margins of 24 each, a widest line of 200 asks for 248 and is raised to 300, 330
    // gives 378, and 500 asks for 548 and is cut to 420. The height is then computed for that
    // final width, because wrapped labels grow as the dialog narrows.
    hint.setWidth(qBound(kMinWidth, widest + margins.left() + margins.right(), kMaxWidth));
    if (hasHeightForWidth())
        hint.setHeight(heightForWidth(hint.width()));
    return hint;
}

int DesktopDialog::unwrappedWidth(const QLabel* label) {
    QTextDocument document;
    // A QTextDocument has a margin of its own by default, which would be counted as text width.
    document.setDocumentMargin(0);
    document.setDefaultFont(label->font());
    if (label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
        document.setHtml(label->text());
    else
        document.setPlainText(label->text());
    // Rounds up and adds one spare pixel so the label does not wrap from a rounding loss: 187.3
    // with no label margin becomes 188 + 1 = 189.
    return int(std::ceil(document.idealWidth())) + 2 * label->margin() + 1;
}

Overlay* DesktopDialog::open(QWidget* window) {
    if (_finished)
        return nullptr;
    _layer = dialogCard::show(window, this, _dismissOnOutsideClick);
    if (!_layer)
        return nullptr;
    // Covers a layer closed from outside, such as by a click on the barrier. When finish() itself
    // dismisses the layer, _finished is already set and this call does nothing.
    connect(_layer, &Overlay::closed, this, [this] { finish(Choice::dismissed); });
    if (!nextAnswers().isEmpty()) {
        const Choice answer = nextAnswers().dequeue();
        // Deferred so that the caller of open() can still connect to finished(). With the dialog
        // as context, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, this, [this, answer] { choose(answer); });
    }
    return _layer;
}

QCoro::Task<DesktopDialog::Choice> DesktopDialog::exec(QWidget* window) {
    auto promise = std::make_shared<QPromise<Choice>>();
    QFuture<Choice> future = promise->future();
    promise->start();
    // Connected before open(), so the dismissal on a failed open still reaches the future. The
    // lambda shares ownership of the promise, which is finished once because finished() is emitted
    // once.
    connect(this, &DesktopDialog::finished, [promise](Choice choice) {
        promise->addResult(choice);
        promise->finish();
    });
    if (!open(window))
        finish(Choice::dismissed);
    // Touches only the local future: by the time the coroutine resumes, the dialog may already be
    // deleted.
    co_return co_await future;
}

void DesktopDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        choose(Choice::dismissed);
        return;
    }
    QWidget::keyPressEvent(event);
}

// The action runs before finish(), so whoever listens to finished() finds its effects in place.
// Calls after the end are ignored, which keeps an action from running for a closed dialog.
void DesktopDialog::choose(Choice choice) {
    if (_finished)
        return;
    if (choice == Choice::primary)
        primaryAction();
    else if (choice == Choice::secondary)
        secondaryAction();
    finish(choice);
}

void DesktopDialog::finish(Choice choice) {
    if (_finished)
        return;
    // Set before the signal and the dismissal, since both can lead back into this method.
    _finished = true;
    Q_EMIT finished(choice);
    if (_layer) {
        _layer->dismiss();
    } else if (!parent()) {
        // Without a layer or a parent nobody else would delete the dialog. The deletion is
        // deferred because finish() can be running inside one of the dialog's own handlers.
        deleteLater();
    }
}

void DesktopDialog::setNextAnswer(Choice choice) {
    nextAnswers().enqueue(choice);
}

void DesktopDialog::clearNextAnswers() {
    nextAnswers().clear();
}

int DesktopDialog::pendingAnswers() {
    return int(nextAnswers().size());
}

// Static, so a subclass can call it while preparing the arguments of the base constructor. The
// label has no parent until a layout takes it in.
QLabel* DesktopDialog::makeMessageLabel(Qt::TextFormat format) {
    auto* label = new QLabel;
    label->setTextFormat(format);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

void DesktopDialog::retranslate() {
    _titleLabel->setText(_title.resolved());
}

void DesktopDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void DesktopDialog::restyle() {
    const AppTheme& theme = AppTheme::current();
    const ThemeColors& colors = theme.colors();

    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels, 96 by 96 at a ratio of 1.5, and then told its ratio,
    // so the painting below works in logical units of 64 by 64.
    QPixmap disc(QSize(kDiscSize, kDiscSize) * ratio);
    disc.setDevicePixelRatio(ratio);
    disc.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the label.
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = colors.primary;
        tint.setAlphaF(0.15f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(QRectF(0, 0, kDiscSize, kDiscSize));
        // (64 - 32) / 2 = 16 on each side centres the icon in the disc.
        const int offset = (kDiscSize - kIconSize) / 2;
        painter.drawPixmap(offset, offset, Icons::pixmap(_iconName, colors.primary, kIconSize, ratio));
    }
    _disc->setPixmap(disc);

    QFont titleFont = theme.text().titleLarge.font(font());
    titleFont.setWeight(QFont::Bold);
    _titleLabel->setFont(titleFont);
    update();
}

void DesktopDialog::paintEvent(QPaintEvent*) {
    dialogCard::paint(*this);
}
