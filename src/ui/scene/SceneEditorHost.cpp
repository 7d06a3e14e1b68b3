#include "ui/scene/SceneEditorHost.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <mutex>

#include "document/DocumentServices.h"
#include "document/Shared.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <nlohmann/json.hpp>
#include "scene/assembly/CustomSceneAccess.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/export/RenderResultViews.h"
#include "ui/format/SidebarControls.h"
#include "ui/scene/AddObjectsView.h"

namespace pivora {

// ---- helper ------------------------------------------------------------------------------------

const SceneEditorHelper& SceneEditorHelper::shared() {
    static SceneEditorHelper helper;
    static std::once_flag once;
    std::call_once(once, [] { helper.userFolder = QDir::homePath().toStdString(); });
    return helper;
}

std::string SceneEditorHelper::sceneNameOf(const Shared* document) {
    if (!document || !document->pivoraState()) return "Device";
    const auto& custom = document->pivoraState()->values().customScene;
    auto access = std::dynamic_pointer_cast<CustomSceneDocumentAccess>(custom);
    if (!access) return "Device";
    return access->metadataName().value_or("Device");
}

std::string SceneEditorHelper::currentSceneName() { return sceneNameOf(frontDocumentShared().get()); }

// ---- gallery -----------------------------------------------------------------------------------

std::filesystem::path EditSceneGalleryViewModel::galleryFolder(const std::filesystem::path& home,
                                                               const std::string& sceneName) {
    // Lower case, each space one hyphen; nothing else changes.
    std::string folder = QString::fromStdString(sceneName).toLower().toStdString();
    for (char& c : folder)
        if (c == ' ') c = '-';
    return home / "Downloads" / folder / "heroGallery";
}

EditSceneGalleryViewModel::EditSceneGalleryViewModel(QObject* parent)
    : EditSceneGalleryViewModel(SceneEditorHelper::shared().userFolder, SceneEditorHelper::currentSceneName(), parent) {}

EditSceneGalleryViewModel::EditSceneGalleryViewModel(const std::filesystem::path& home, const std::string& sceneName,
                                                     QObject* parent)
    : QObject(parent), m_destination(galleryFolder(home, sceneName)) {
    countImages();
}

void EditSceneGalleryViewModel::countImages() {
    const QDir folder(QString::fromStdString(m_destination.string()));
    if (!folder.exists() || !folder.isReadable()) {
        logDebug("error", "The folder “" + m_destination.string() + "” doesn’t exist or can’t be read.");
        return;
    }
    m_imageCount = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
    emit imageCountChanged(m_imageCount);
}

EditSceneGalleryView::EditSceneGalleryView(EditSceneGalleryViewModel* model, QWidget* parent)
    : QWidget(parent), m_model(model ? model : new EditSceneGalleryViewModel(this)) {
    if (model) model->setParent(this);
    setObjectName("sceneGallery");
    auto* column = new QVBoxLayout(this);
    auto* headline = new QLabel("Scene gallery", this);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    column->addWidget(headline);
    m_count = new QLabel(this);
    column->addWidget(m_count);
    column->addWidget(new FolderRevealView(m_model->destination(), std::nullopt, this));
    column->addStretch(1);
    auto show = [this](qint64 count) { m_count->setText(QString("%1 images in folder").arg(count)); };
    show(m_model->imageCount());
    connect(m_model, &EditSceneGalleryViewModel::imageCountChanged, this, show);
}

// ---- navigation --------------------------------------------------------------------------------

NavModel::NavModel(QObject* parent) : QObject(parent) {
    auto hub = frontDocumentShared();
    if (!hub) return;
    QPointer<NavModel> self(this);
    m_observers.observe(hub->notificationCenter(), "canvas.changedScene", [self](const Notification&) {
        QTimer::singleShot(0, self, [self] {
            if (self) emit self->changed();
        });
        logDebug("scene change");
    });
}

namespace {
struct ToolRow {
    int section;
    const char* label;
    const char* symbol;
    int64_t tag;
};
constexpr int64_t kObjectsTag = SceneEditorViewController::objectsPage;
constexpr int64_t kGalleryTag = 11;
// The four sections in order; the first one's title names the scene being prepared.
const char* const kSections[] = {"Configure ", "Deploy", "Market", "Debug"};
// The pages this build has, in the sidebar's order.
const ToolRow kToolRows[] = {
    {0, "Objects", "greetingcard.fill", kObjectsTag},
    {2, "Gallery", "photo", kGalleryTag},
};

// "Configure " and the front document's custom scene name, or "Legacy scene" without a custom scene.
QString configureTitle() {
    auto hub = frontDocumentShared();
    auto state = hub ? hub->pivoraState() : nullptr;
    auto access = state ? std::dynamic_pointer_cast<CustomSceneDocumentAccess>(state->values().customScene) : nullptr;
    const std::string name = access ? access->metadataName().value_or("") : "Legacy scene";
    return QString::fromUtf8(kSections[0]) + QString::fromStdString(name);
}
}  // namespace

SceneEditorNavigationView::SceneEditorNavigationView(QWidget* parent) : QWidget(parent) {
    setObjectName("sceneEditorNavigation");
    setMinimumSize(660, 500);
    setWindowTitle("Model Editor");
    m_model = new NavModel(this);
    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);
    m_sidebar = new QListWidget(split);
    m_sidebar->setMinimumWidth(200);
    m_sidebar->setMaximumWidth(260);
    m_detailHost = new QWidget(split);
    new QVBoxLayout(m_detailHost);
    split->setStretchFactor(1, 1);
    refreshTitles();
    connect(m_model, &NavModel::changed, this, [this] { refreshTitles(); });
    connect(m_sidebar, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (!item || !(item->flags() & Qt::ItemIsSelectable)) return;
        UserDefaults::standard().setInteger(selectionKey, item->data(Qt::UserRole).toLongLong());
        showDetail();
    });
    showDetail();
}

void SceneEditorNavigationView::refreshTitles() {
    const QSignalBlocker blocker(m_sidebar);
    m_sidebar->clear();
    for (int section = 0; section < int(std::size(kSections)); ++section) {
        auto* header = new QListWidgetItem(section == 0 ? configureTitle() : QString::fromUtf8(kSections[section]), m_sidebar);
        header->setFlags(Qt::NoItemFlags);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        for (const auto& row : kToolRows) {
            if (row.section != section) continue;
            auto* item = new QListWidgetItem(sidebarSymbol(QString::fromUtf8(row.symbol)), QString::fromUtf8(row.label), m_sidebar);
            item->setData(Qt::UserRole, qlonglong(row.tag));
            if (selection() == row.tag) m_sidebar->setCurrentItem(item);
        }
    }
}

std::optional<int64_t> SceneEditorNavigationView::selection() const {
    const auto stored = UserDefaults::standard().object(selectionKey);
    if (!stored || !stored->is_number_integer()) return std::nullopt;
    return stored->get<int64_t>();
}

void SceneEditorNavigationView::select(int64_t tag) {
    for (int i = 0; i < m_sidebar->count(); ++i)
        if (auto* item = m_sidebar->item(i); (item->flags() & Qt::ItemIsSelectable) && item->data(Qt::UserRole).toLongLong() == tag) {
            m_sidebar->setCurrentItem(item);
            return;
        }
}

void SceneEditorNavigationView::showDetail() {
    // A page lives only while its row is selected; coming back makes a new one.
    delete m_detail;
    if (selection() == kGalleryTag) {
        m_detail = new EditSceneGalleryView(nullptr, m_detailHost);
    } else if (selection() == kObjectsTag) {
        m_detail = new AddObjectsView(AddObjectsModel::frontDocumentCanvas, m_detailHost);
    } else {
        auto* none = new QLabel("Choose a tool in the sidebar.", m_detailHost);
        none->setAlignment(Qt::AlignCenter);
        m_detail = none;
    }
    m_detailHost->layout()->addWidget(m_detail);
}

SceneEditorViewController* SceneEditorViewController::showWindow(std::optional<int64_t> page) {
    static QPointer<SceneEditorViewController> window;
    if (!window) {
        window = new SceneEditorViewController();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowFlag(Qt::Tool);
        window->setWindowTitle(QStringLiteral("Model Editor"));
        window->resize(760, 560);
    }
    if (page) window->navigation()->select(*page);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

SceneEditorViewController::SceneEditorViewController(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigation = new SceneEditorNavigationView(this);
    layout->addWidget(m_navigation);
}

}  // namespace pivora
