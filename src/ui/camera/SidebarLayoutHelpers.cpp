#include "ui/camera/SidebarLayoutHelpers.h"

#include "platform/foundation/UserDefaults.h"
#include "ui/format/NumberExpressions.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pivora {

// ---- InspectorField ----------------------------------------------------------------------------

namespace {

// A number box that reads what is typed as an expression: "10+5" enters 15.
class ExpressionSpinBox : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;
    ExpressionConstants constants;

    QValidator::State validate(QString& input, int& pos) const override {
        if (QDoubleSpinBox::validate(input, pos) == QValidator::Acceptable) return QValidator::Acceptable;
        if (auto value = evaluateNumberExpression(input.toStdString(), constants))
            return *value >= minimum() && *value <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
        return QValidator::Intermediate;
    }
    double valueFromText(const QString& text) const override {
        if (auto value = evaluateNumberExpression(text.toStdString(), constants)) return *value;
        return QDoubleSpinBox::valueFromText(text);
    }
    void fixup(QString& input) const override {
        if (auto value = evaluateNumberExpression(input.toStdString(), constants))
            input = textFromValue(std::clamp(*value, minimum(), maximum()));
        else
            QDoubleSpinBox::fixup(input);
    }
};

}  // namespace

InspectorField::InspectorField(const QString& label, Options options, QWidget* parent)
    : QWidget(parent), m_options(options) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_label = new QLabel(label, this);
    m_label->setCursor(Qt::SizeHorCursor);
    // The label is never squeezed: a narrow column takes fewer fields per row instead.
    m_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_label->installEventFilter(this);
    m_box = new ExpressionSpinBox(this);
    m_box->setDecimals(options.fractionDigits);
    m_box->setSingleStep(options.keyMultiplier);
    m_box->setAccelerated(false);
    m_box->setKeyboardTracking(false);
    m_box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    const double big = std::numeric_limits<double>::max() / 4;
    if (options.range)
        m_box->setRange(options.range->first, options.range->second);
    else
        m_box->setRange(-big, big);
    m_box->setMinimumWidth(40);
    row->addWidget(m_label);
    row->addWidget(m_box, 1);
    connect(m_box, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_updating) emit valueEdited(v);
    });
}

double InspectorField::value() const { return m_box->value(); }

void InspectorField::setExpressionContext(const std::string& context) {
    static_cast<ExpressionSpinBox*>(m_box)->constants = expressionConstants(context);
}

void InspectorField::setValue(double value) {
    m_updating = true;
    m_box->setValue(value);
    m_updating = false;
}

void InspectorField::enterValue(double value) {
    if (m_options.range) value = std::clamp(value, m_options.range->first, m_options.range->second);
    if (!std::isfinite(value)) return;
    // A value equal to the shown one is still an edit (a re-typed value is applied again).
    if (m_box->value() == value) {
        emit valueEdited(value);
        return;
    }
    m_box->setValue(value);
}

void InspectorField::beginDrag() {
    m_dragOrigin = value();
    emit dragStarted();
}

void InspectorField::dragBy(double points) {
    if (!m_dragOrigin) return;
    const double scale = m_options.range ? m_options.range->second : 1.0;
    enterValue(*m_dragOrigin + points * m_options.dragMultiplier * (scale == 0 ? 1 : scale));
}

void InspectorField::endDrag() {
    if (!m_dragOrigin) return;
    m_dragOrigin.reset();
    emit dragEnded();
}

bool InspectorField::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_label) return false;
    static QPointF pressAt;
    if (event->type() == QEvent::MouseButtonPress) {
        pressAt = static_cast<QMouseEvent*>(event)->position();
        beginDrag();
        return true;
    }
    if (event->type() == QEvent::MouseMove && m_dragOrigin) {
        dragBy(static_cast<QMouseEvent*>(event)->position().x() - pressAt.x());
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        endDrag();
        return true;
    }
    return false;
}

// ---- InspectorGridView -------------------------------------------------------------------------

InspectorGridView::InspectorGridView(QWidget* parent) : QWidget(parent) {
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(4);
    m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void InspectorGridView::addItem(QWidget* item) {
    item->setParent(this);
    item->setMinimumWidth(std::max(60, item->minimumSizeHint().width()));
    m_items.append(item);
    relayout();
}

void InspectorGridView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The most columns (up to three) whose items all fit whole: each column as wide as its widest
    // item needs, and at least 60 points.
    const int spacing = std::max(0, m_grid->horizontalSpacing());
    int fit = 3;
    if (width() > 0) {
        for (fit = 3; fit > 1; --fit) {
            int needed = (fit - 1) * spacing;
            for (int column = 0; column < fit; ++column) {
                int widest = 60;
                for (int i = column; i < m_items.size(); i += fit)
                    widest = std::max(widest, m_items[i]->minimumWidth());
                needed += widest;
            }
            if (needed <= width()) break;
        }
    }
    if (fit != m_columns) {
        m_columns = fit;
        relayout();
    }
}

void InspectorGridView::relayout() {
    for (auto* item : m_items) m_grid->removeWidget(item);
    for (int i = 0; i < m_items.size(); ++i) m_grid->addWidget(m_items[i], i / m_columns, i % m_columns);
    for (int c = 0; c < 3; ++c) m_grid->setColumnStretch(c, c < m_columns ? 1 : 0);
}

// ---- SidebarDisclosureGroup --------------------------------------------------------------------

SidebarDisclosureGroup::SidebarDisclosureGroup(const QString& title, const QString& help, std::string key,
                                               bool defaultExpanded, QWidget* parent)
    : ChevronSidebarView(
          new QLabel(title),
          [key, defaultExpanded] {
              auto& defaults = UserDefaults::standard();
              return defaults.contains(key) ? defaults.boolForKey(key) : defaultExpanded;
          },
          [key](bool open) { UserDefaults::standard().setBool(key, open); }, 0, true, parent) {
    if (!help.isEmpty()) headerButton()->setToolTip(help);
    // The camera editors fill the content area at once, open or closed.
    setContentFactory([this] {
        auto* area = new QWidget;
        m_contentLayout = new QVBoxLayout(area);
        m_contentLayout->setContentsMargins(0, 0, 0, 0);
        return area;
    });
    buildContent();
}

// ---- TipView -----------------------------------------------------------------------------------

TipView::TipView(std::string identifier, const QString& text, QWidget* parent) : QWidget(parent), m_identifier(std::move(identifier)) {
    auto* row = new QHBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    auto* close = new QToolButton(this);
    close->setAutoRaise(true);
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setAccessibleName(QStringLiteral("Close"));
    row->addWidget(label, 1, Qt::AlignTop);
    row->addWidget(close, 0, Qt::AlignTop);
    connect(close, &QToolButton::clicked, this, [this] { dismiss(); });
    setAutoFillBackground(false);
    setVisible(isShowing());
}

bool TipView::isDismissed(const std::string& identifier) { return UserDefaults::standard().boolForKey("tpvw." + identifier); }

void TipView::dismiss() {
    UserDefaults::standard().setBool("tpvw." + m_identifier, true);
    m_justDismissed = true;
    setVisible(false);
}

}  // namespace pivora
