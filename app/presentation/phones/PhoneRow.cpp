/*
 * Builds one row of the phones view from a copy of a SeenPhone made at construction. The
 * constructor picks the buttons from `allowed`, so a phone whose state changed needs a new row
 * rather than an update. A click changes nothing here: it emits a signal with the phone's address,
 * and whoever owns the row acts on it. retranslate() writes the texts and restyle() the fonts and
 * colours; both end the constructor, and they run again on a language change and a theme change.
 */
#include "app/presentation/phones/PhoneRow.h"

#include "app/presentation/pending/BannerButton.h"
#include "foundation/controls/ZaqTextButton.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kChipRadius = 9;
// An unknown command is shown this long at most; the log has it whole.
constexpr qsizetype kCommandLimit = 32;
// Between the parts of a line; held to the part before it, so a wrapped line starts with a part.
const QString kSeparator = QStringLiteral("\u00A0\u00A0·  ");

// A line of parts that wraps only between them.
QString partsLine(QStringList parts) {
    // Each part's own spaces become no-break spaces, and the separator starts with two more, so
    // the plain spaces at the separator's end are where a line may wrap.
    for (QString& part : parts)
        part.replace(u' ', QChar(0x00A0));
    return parts.join(kSeparator);
}

// Left to itself QLabel detects rich text, and an app version such as "<b>1</b>" would be rendered
// as markup.
QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Starts from the label's own font and palette, so whatever the style or theme leaves out stays as
// it was.
void paint(QLabel* label, const TextStyle& style, const QColor& colour) {
    label->setFont(style.font(label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Matches case-sensitively and returns null for other words, which commandText() then quotes as
// unknown.
const char* commandKey(const QString& command) {
    if (command == u"status")
        return "phones.command_status";
    if (command == u"subscribe")
        return "phones.command_subscribe";
    if (command == u"shutdown")
        return "phones.command_shutdown";
    if (command == u"restart")
        return "phones.command_restart";
    if (command == u"sleep")
        return "phones.command_sleep";
    return nullptr;
}

} // namespace

PhoneRow::PhoneRow(SeenPhone phone, QWidget* parent)
    : QWidget(parent)
    , _phone(std::move(phone))
    , _address(plainLabel(this))
    , _allowedChip(plainLabel(this))
    , _detail(plainLabel(this))
    , _times(plainLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(12);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    _address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    heading->addWidget(_address);
    heading->addWidget(_allowedChip);
    heading->addStretch(1);
    texts->addLayout(heading);
    texts->addWidget(_detail);
    texts->addWidget(_times);
    row->addLayout(texts, 1);

    // One branch runs, so the accessor of a button from the other branch returns null: an allowed
    // phone has no Allow or Forget, another has no Remove.
    if (_phone.allowed) {
        _remove = new BannerButton("phones.remove", BannerButton::Kind::outlined, this);
        row->addWidget(_remove, 0, Qt::AlignVCenter);
        connect(_remove, &BannerButton::clicked, this, [this] { Q_EMIT removeClicked(_phone.address); });
    } else {
        _forget = new ZaqTextButton("phones.forget", this);
        _allow = new BannerButton("phones.allow", BannerButton::Kind::outlined, this);
        row->addWidget(_forget, 0, Qt::AlignVCenter);
        row->addWidget(_allow, 0, Qt::AlignVCenter);
        connect(_allow, &BannerButton::clicked, this, [this] { Q_EMIT allowClicked(_phone.address); });
        connect(_forget, &ZaqTextButton::clicked, this, [this] { Q_EMIT forgetClicked(_phone.address); });
    }
    _allowedChip->setVisible(_phone.allowed);
    // Whatever the texts, the row never widens the view: a long one wraps after a separator.
    for (QLabel* label : {_detail, _times}) {
        // Ignored drops the text's width from the layout's demands; with word wrap on, the label
        // takes the width it is given and grows in height instead.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setWordWrap(true);
    }
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { restyle(); });
    restyle();
    retranslate();
}

QString PhoneRow::addressText() const {
    return _address->text();
}

QString PhoneRow::detailText() const {
    // Works on a copy: the label itself must keep its no-break spaces to wrap correctly.
    return QString(_detail->text()).replace(QChar(0x00A0), u' ');
}

QString PhoneRow::timesText() const {
    return QString(_times->text()).replace(QChar(0x00A0), u' ');
}

bool PhoneRow::showsAllowed() const {
    // isHidden() reports what setVisible() asked for, so the answer holds before the window is on
    // screen, when isVisible() is still false.
    return !_allowedChip->isHidden();
}

QString PhoneRow::timeText(SeenPhone::Clock::time_point time) {
    // QDateTime counts in milliseconds, so finer parts of the clock are cut off; the result is in
    // local time.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(milliseconds.count()).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString PhoneRow::commandText(const SeenPhone& phone) {
    // A phone that sent no command gets a dash, without a refusal mark even if lastRefused is set.
    if (phone.lastCommand.isEmpty())
        return QStringLiteral("–");
    // Translation needs both the known flag and a matching word; if either fails, the command is
    // quoted as the phone sent it.
    const char* key = phone.lastCommandKnown ? commandKey(phone.lastCommand) : nullptr;
    QString unknown = phone.lastCommand;
    // The ellipsis counts towards the limit: 40 characters become 31 plus the ellipsis, while
    // exactly 32 stay whole.
    if (unknown.size() > kCommandLimit)
        unknown = unknown.left(kCommandLimit - 1) + u'…';
    const QString command =
        key ? locales::text(key) : locales::text("phones.command_unknown", {{"command", unknown}});
    return phone.lastRefused ? locales::text("phones.refused", {{"command", command}}) : command;
}

void PhoneRow::retranslate() {
    _address->setText(_phone.address);
    _allowedChip->setText(locales::text("phones.allowed"));
    const QString version = _phone.appVersion.isEmpty()
                                ? locales::text("phones.app_unknown")
                                : locales::text("phones.app_version", {{"version", _phone.appVersion}});
    // The command is put into its sentence first, so partsLine() also binds the spaces that came
    // with the command.
    _detail->setText(
        partsLine({version, locales::text("phones.last_command", {{"command", commandText(_phone)}})}));
    _times->setText(partsLine({locales::text("phones.first_seen", {{"time", timeText(_phone.firstSeen)}}),
                               locales::text("phones.last_seen", {{"time", timeText(_phone.lastSeen)}})}));
}

void PhoneRow::restyle() {
    const AppTheme& theme = AppTheme::current();
    const ThemeColors& colors = theme.colors();
    paint(_address, theme.text().labelLarge, colors.onSurface);
    paint(_detail, theme.text().bodySmall, colors.onSurfaceVariant);
    paint(_times, theme.text().bodySmall, colors.onSurfaceVariant);
    _allowedChip->setFont(theme.text().labelSmall.font(_allowedChip->font()));
    // The two-string arg() fills %1 and %2 in one pass and leaves %3 for the radius.
    _allowedChip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; "
                                               "padding: 2px 8px; }")
                                    .arg(colors.accentContainer.name(), colors.accentText.name())
                                    .arg(kChipRadius));
}

void PhoneRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
