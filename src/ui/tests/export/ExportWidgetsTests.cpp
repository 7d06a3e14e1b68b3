#include "document/Document.h"
#include "document/Shared.h"
#include "export/MovieExportOutcome.h"
#include "export/OutputRatio.h"
#include "export/RenderConfig.h"
#include "model/materials/MaterialContents.h"
#include "platform/foundation/UserDefaults.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/SceneLightSource.h"
#include "ui/export/ExportOptionPickers.h"
#include "ui/export/ImageSavePanel.h"
#include "ui/export/QuickImageExport.h"
#include "ui/export/RenderConfigForm.h"
#include "ui/export/RenderResultViews.h"
#include "ui/export/RenderingModalModel.h"

#include "ui/tests/TestApplication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace pivora {
namespace {

void drain() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(ExportOptionPickers, ChoicesLabelsAndHelp) {
    testing::ensureTestApplication();
    ImageSequenceFormat chosen = ImageSequenceFormat::png;
    std::unique_ptr<ValuePicker> opaque(makeImageFormatView(ImageSequenceFormat::png, false, [&](auto f) { chosen = f; }, nullptr));
    EXPECT_EQ(opaque->labels(), (QStringList{"png", "jpg", "webp", "avif"}));
    std::unique_ptr<ValuePicker> transparent(makeImageFormatView(ImageSequenceFormat::png, true, [&](auto f) { chosen = f; }, nullptr));
    EXPECT_EQ(transparent->labels()[1], "jpg (without transparency)");
    transparent->combo()->setCurrentIndex(2);
    emit transparent->combo()->activated(2);
    EXPECT_EQ(chosen, ImageSequenceFormat::webp);

    struct CodecCase {
        bool alpha;
        QStringList labels;
        bool note;
    } codecCases[] = {{true, {"HEVC With Alpha", "Apple ProRes4444"}, true}, {false, {"H264", "HEVC", "Apple ProRes4444"}, false}};
    for (const auto& c : codecCases) {
        std::unique_ptr<QWidget> view(makeCodecView(VideoCodecType::proRes4444, c.alpha, [](VideoCodecType) {}, nullptr));
        EXPECT_EQ(view->findChild<ValuePicker*>("codecPicker")->labels(), c.labels);
        EXPECT_EQ(view->findChild<QLabel*>("transparencyNote") != nullptr, c.note);
    }

    RenderMode mode = RenderMode::mov;
    std::unique_ptr<ValuePicker> kind(makeRenderModeView(RenderMode::mov, [&](RenderMode m) { mode = m; }, nullptr));
    EXPECT_EQ(kind->labels(), (QStringList{"Movie", "Image Sequence", "Web"}));
    emit kind->combo()->activated(2);
    EXPECT_EQ(mode, RenderMode::lottieFile);

    JitterToggleView movie(false, RenderMode::mov, false, [](bool) {});
    JitterToggleView sequence(false, RenderMode::pngSequence, false, [](bool) {});
    EXPECT_EQ(movie.toggle()->text(), "Jittering");
    EXPECT_EQ(sequence.toggle()->text(), "Antialiasing");
    EXPECT_TRUE(movie.helpText()->isHidden());
    movie.infoButton()->click();
    EXPECT_FALSE(movie.helpText()->isHidden());
    movie.infoButton()->click();
    EXPECT_TRUE(movie.helpText()->isHidden());

    double fps = 60;
    FrameRateView rates(60, [&](double v) { fps = v; });
    EXPECT_TRUE(rates.button(2)->isChecked());
    EXPECT_FALSE(rates.button(1)->isChecked());
    rates.showRate(59.94);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(rates.button(i)->isChecked());
    EXPECT_EQ(rates.field()->text(), QLocale().toString(59.94, 'f', 2));
    rates.button(1)->click();
    EXPECT_EQ(fps, 30);
    EXPECT_TRUE(rates.button(1)->isChecked());

    std::vector<bool> stored;
    RenderInfoView info(true, "Web export information", "Text", std::nullopt, [&](bool d) { stored.push_back(d); });
    EXPECT_TRUE(info.box()->isHidden());
    EXPECT_FALSE(info.learnMore());
    info.header()->click();
    EXPECT_FALSE(info.box()->isHidden());
    info.header()->click();
    EXPECT_TRUE(info.box()->isHidden());
    EXPECT_EQ(stored, (std::vector<bool>{false, true}));
    RenderInfoView linked(false, "Alpha transparency info", "Text", std::string("blog/test-video-transparency"), nullptr);
    EXPECT_TRUE(linked.learnMore());

    double compression = 0;
    std::unique_ptr<QualitySlider> slider(makeCompressionQualitySlider(0.5, [&](double v) { compression = v; }, nullptr));
    slider->slider()->setValue(7);
    EXPECT_DOUBLE_EQ(compression, 0.7) << "the slider lands on tenths";
}

TEST(RenderSizePicker, ForcedSizesHideTheResolution) {
    testing::ensureTestApplication();
    auto forced = std::make_shared<AspectRatio>("iPhone · 1290×2796", std::nullopt, std::nullopt, 1290, 2796, true,
                                                AspectCategory::appStoreIphone, false);
    RenderSizePicker fixed(forced, ResolutionCategory::uhd, std::nullopt, [](ResolutionCategory) {}, nullptr);
    EXPECT_EQ(fixed.sizePicker(), nullptr);
    EXPECT_EQ(fixed.caption()->text(), "1290 × 2796 pixels");
    EXPECT_EQ(fixed.canvasSizeButton()->toolTip(), "iPhone · 1290×2796");
    EXPECT_TRUE(fixed.canvasSizeButton()->text().startsWith("iPhone  "));
    auto wide = std::make_shared<AspectRatio>("16:9", std::nullopt, std::nullopt, 16, 9, false, AspectCategory::generic, false);
    RenderSizePicker free(wide, ResolutionCategory::tenEighty, 1536, [](ResolutionCategory) {}, nullptr);
    ASSERT_TRUE(free.sizePicker());
    EXPECT_EQ(free.sizePicker()->labels(), (QStringList{"Thumb", "720p", "1080p", "2K", "4K", "8K"}));
    EXPECT_EQ(free.caption()->text(), "1920 × 1080 pixels around 2 KB");
}

struct FormFixture {
    std::shared_ptr<Document> document = Document::make();
    std::shared_ptr<PivoraState> state = document->shared()->pivoraState();
    std::shared_ptr<RenderConfig> config = RenderConfig::make(RenderDefaultsKind::movie);
    std::vector<std::string> calls;
    RenderConfigForm::Options options(bool transparent, bool withDismiss) {
        RenderConfigForm::Options o;
        o.config = config;
        o.state = state;
        o.backgroundHasTransparency = transparent;
        o.startRendering = [this](const std::shared_ptr<RenderConfig>&) { calls.push_back("start"); };
        if (withDismiss) o.dismiss = [this] { calls.push_back("dismiss"); };
        return o;
    }
};

TEST(RenderConfigForm, AppearanceChecksTheCodecAndFurtherOptions) {
    testing::ensureTestApplication();
    UserDefaults::standard().removeObject("renderconfig.moreoptions.pinned");
    FormFixture f;
    f.config->codec = VideoCodecType::h264;
    f.config->container = VideoContainer::mp4;
    RenderConfigForm transparent(f.options(true, true));
    EXPECT_EQ(f.config->codec.get(), VideoCodecType::hevcWithAlpha);
    EXPECT_EQ(f.config->container.get(), VideoContainer::mov);
    EXPECT_FALSE(transparent.findChild<QWidget*>("furtherOptions"));
    transparent.findChild<QToolButton*>("moreButton")->click();
    auto* further = transparent.findChild<QWidget*>("furtherOptions");
    ASSERT_TRUE(further);
    EXPECT_FALSE(further->findChild<ValuePicker*>("fileTypePicker")->isEnabled()) << "HEVC with alpha fixes the container";
    EXPECT_TRUE(further->findChild<QualitySlider*>("bitrateSlider"));

    f.config->codec = VideoCodecType::proRes4444;
    drain();
    further = transparent.findChild<QWidget*>("furtherOptions");
    ASSERT_TRUE(further);
    EXPECT_FALSE(further->findChild<QualitySlider*>("bitrateSlider")) << "no quality slider for ProRes";
    EXPECT_FALSE(transparent.estimatedFileSize());

    // Pinned: no More button, options open.
    UserDefaults::standard().setBool("renderconfig.moreoptions.pinned", true);
    FormFixture g;
    RenderConfigForm pinned(g.options(false, false));
    EXPECT_FALSE(pinned.findChild<QToolButton*>("moreButton"));
    EXPECT_TRUE(pinned.findChild<QWidget*>("furtherOptions"));
    UserDefaults::standard().removeObject("renderconfig.moreoptions.pinned");

    // A new canvas size reaches the size caption.
    FormFixture k;
    k.state->setAspectRatio(std::make_shared<AspectRatio>("16:9", std::nullopt, std::nullopt, 16, 9, false,
                                                          AspectCategory::generic, false));
    RenderConfigForm sized(k.options(false, false));
    EXPECT_TRUE(sized.findChild<QLabel*>("renderSizeCaption")->text().startsWith("1920 × 1080 pixels"));
    const auto previous = k.state->values().aspectRatio;
    k.state->setAspectRatio(std::make_shared<AspectRatio>("1:1", std::nullopt, std::nullopt, 1, 1, false,
                                                          AspectCategory::generic, false));
    k.state->aspectRatioDidChange(previous);
    drain();
    EXPECT_TRUE(sized.findChild<QLabel*>("renderSizeCaption")->text().startsWith("1080 × 1080 pixels"));

    // Samples snap up on appearance.
    struct Snap {
        std::int64_t stored, shown;
    } snaps[] = {{8, 8}, {9, 32}, {600, 1024}, {2000, 1024}};
    for (const auto& s : snaps) {
        FormFixture h;
        h.config->moviePathtracingQuality = MoviePathtracingQuality{s.stored, StillDenoisingQuality::high};
        RenderConfigForm form(h.options(false, false));
        EXPECT_EQ(form.movieQuality().samples, s.shown);
    }
}

TEST(RenderConfigForm, ConfirmingWritesTheDestinationAndStarts) {
    testing::ensureTestApplication();
    const auto folder = std::filesystem::temp_directory_path() / ("pivora-form-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::string> askedTypes;
    std::optional<std::filesystem::path> answer;
    RenderConfigForm::savePanel() = [&](const std::filesystem::path&, const std::vector<std::string>& types,
                                        QWidget*) { askedTypes = types; return answer; };
    FormFixture f;
    f.config->codec = VideoCodecType::proRes4444;
    RenderConfigForm form(f.options(false, true));
    form.chooseDestination();  // cancelled panel: nothing happens
    EXPECT_TRUE(f.calls.empty());
    EXPECT_EQ(askedTypes, std::vector<std::string>{"mov"});
    answer = folder / "Clip.mov";
    form.setMovieEngine(MovieRenderEngine::pathtracing);
    form.chooseDestination();
    EXPECT_EQ(f.calls, (std::vector<std::string>{"start", "dismiss"}));
    EXPECT_EQ(f.config->destinationDirectory.get(), std::optional<std::string>(folder.string()));
    EXPECT_EQ(f.config->destinationFileName(), std::optional<std::string>("Clip.mov"));
    EXPECT_EQ(f.config->movieEngine.get(), MovieRenderEngine::pathtracing) << "a movie takes the form's renderer";

    // An image sequence leaves the movie renderer alone; screens lighting makes a movie path-traced.
    FormFixture g;
    g.config->mode = RenderMode::pngSequence;
    RenderConfigForm sequence(g.options(false, false));
    sequence.setMovieEngine(MovieRenderEngine::pathtracing);
    sequence.chooseDestination();
    EXPECT_EQ(g.config->movieEngine.get(), MovieRenderEngine::realtime);
    FormFixture h;
    h.state->setLightSource(SceneLightSource::screens);
    RenderConfigForm screens(h.options(false, false));
    screens.chooseDestination();
    EXPECT_EQ(h.config->movieEngine.get(), MovieRenderEngine::pathtracing);
    std::filesystem::remove_all(folder);
}

TEST(RenderUIView, FollowsTheRenderToItsResult) {
    testing::ensureTestApplication();
    auto document = Document::make();
    auto shared = document->shared();
    auto config = RenderConfig::make(RenderDefaultsKind::pngSequence);
    config->setDestinationFileName("Frames.mov");
    int dismissed = 0;
    auto model = RenderingModalModel::make(config, [&] { ++dismissed; }, shared);
    RenderUIView modal(model);
    drain();
    EXPECT_EQ(modal.renderingView()->headline()->text(), "0%");
    EXPECT_EQ(modal.renderingView()->statusLine()->text(), "Rendering PNG sequence");
    shared->notificationCenter()->post("rendererCalculatedFrameCount", 4);
    shared->notificationCenter()->post("rendererCompletedRenderStep", 0);
    shared->notificationCenter()->post("rendererCompletedRenderStep", 1);
    drain();
    EXPECT_EQ(modal.renderingView()->headline()->text(), "50%");
    EXPECT_EQ(modal.renderingView()->bar()->value(), 500);
    EXPECT_FALSE(modal.fileActions());

    const auto folder = std::filesystem::temp_directory_path() / ("pivora-frames-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 3; ++i) std::ofstream(folder / ("Frame" + std::to_string(i) + ".png")) << "x";
    shared->notificationCenter()->post("rendererFinishedWithURL", folder);
    drain();
    ASSERT_TRUE(modal.fileActions());
    auto* pane = static_cast<FileActionPaneView*>(modal.fileActions());
    EXPECT_EQ(pane->title()->text(), "Your PNG sequence has been saved");
    auto* grid = modal.findChild<QListWidget*>("frameGrid");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->count(), 3);
    bool sawCount = false;
    for (auto* cell : modal.findChildren<VideoDataPoint*>())
        if (cell->captionLabel()->text() == "PNGs") sawCount = cell->valueLabel()->text() == "3 images";
    EXPECT_TRUE(sawCount);
    pane->findChild<QPushButton*>("doneButton")->click();
    EXPECT_EQ(dismissed, 1);
    std::filesystem::remove_all(folder);

    // A failure shows "Export failed" with its text and closes on acknowledgement.
    std::vector<QString> alerts;
    RenderUIView::alert() = [&](QWidget*, const QString& title, const QString& text) { alerts.push_back(title + ": " + text); };
    auto failing = RenderingModalModel::make(config, [&] { ++dismissed; }, shared);
    RenderUIView failed(failing);
    shared->notificationCenter()->post("tarnwickExportEnded", TarnwickExportOutcome::failed(""));
    drain();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front(), "Export failed: The movie could not be written.");
    EXPECT_EQ(dismissed, 2);
}

TEST(FileActionPane, HintCopyAndDragOut) {
    testing::ensureTestApplication();
    UserDefaults::standard().setBool("onbhdov", false);
    const auto file = std::filesystem::temp_directory_path() / ("pivora-pane-" + std::to_string(::getpid()) + ".png");
    std::ofstream(file) << "x";
    FileActionPaneView pane(file, {}, nullptr);
    ASSERT_TRUE(pane.hint());
    EXPECT_EQ(pane.hint()->text(), "Use the buttons below. You can also drag the image itself onto another app.");
    for (int i = 0; i < 3; ++i) pane.copy();
    EXPECT_EQ(pane.copyTriggerCount(), 3);

    // Dragging a statistics cell out sets the flag; later panes drop the hint.
    std::vector<std::filesystem::path> dragged;
    auto savedDrag = DragFileBehaviour::performDrag();
    DragFileBehaviour::performDrag() = [&](QWidget*, const std::filesystem::path& p) { dragged.push_back(p); };
    VideoDataPoint cell("Name", "Shot", file);
    VideoDataPoint plain("FPS", "60", std::nullopt);
    cell.setHovering(true);
    plain.setHovering(true);
    EXPECT_EQ(cell.captionLabel()->text(), "Drag now");
    EXPECT_EQ(plain.captionLabel()->text(), "FPS");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), QPointF(40, 40), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&cell, &press);
    QCoreApplication::sendEvent(&cell, &move);
    EXPECT_EQ(dragged, std::vector<std::filesystem::path>{file});
    EXPECT_TRUE(UserDefaults::standard().boolForKey("onbhdov"));
    FileActionPaneView later(file, {}, nullptr);
    EXPECT_FALSE(later.hint());
    DragFileBehaviour::performDrag() = savedDrag;
    UserDefaults::standard().removeObject("onbhdov");
    std::filesystem::remove(file);
}

TEST(ImageSavePanel, ClosingItsWindowReleasesThePanelOnce) {
    // The export window keeps the panel alive from a slot of the panel's own dialog, and the dialog is a
    // child of the document window: closing the window must free both exactly once.
    testing::ensureTestApplication();
    auto aspect = std::make_shared<AspectRatio>("16:9", std::nullopt, std::nullopt, 16, 9, false, AspectCategory::generic, false);
    auto* window = new QWidget;
    auto panel = std::make_shared<ImageSavePanel>(SnapshotConfig{}, aspect, false, window);
    std::weak_ptr<ImageSavePanel> watch = panel;
    QPointer<QFileDialog> dialog = panel->panel();
    QObject::connect(dialog, &QDialog::finished, dialog, [panel](int) {});
    panel.reset();
    ASSERT_FALSE(watch.expired());
    delete window;
    drain();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(dialog.isNull());
}

TEST(ImageSavePanel, FormatChangesTheNameAndCinemaIsRequiredWithScreens) {
    testing::ensureTestApplication();
    auto aspect = std::make_shared<AspectRatio>("16:9", std::nullopt, std::nullopt, 16, 9, false, AspectCategory::generic, false);
    ImageSavePanel panel(SnapshotConfig{}, aspect, false, nullptr);
    panel.setNameFieldStringValue("shot.png");
    SnapshotConfig webp = panel.model().snapshotConfig.get();
    webp.format = SnapshotFormat::webp;
    panel.model().snapshotConfig = webp;
    EXPECT_EQ(panel.nameFieldStringValue(), "shot.webp");
    EXPECT_EQ(panel.snapshotConfig.format, SnapshotFormat::webp);
    drain();
    EXPECT_TRUE(panel.panel()->findChild<QualitySlider*>("jpegCompressionSlider"));
    SnapshotConfig tiff = webp;
    tiff.format = SnapshotFormat::tiff;
    panel.model().snapshotConfig = tiff;
    drain();
    EXPECT_FALSE(panel.panel()->findChild<QualitySlider*>("jpegCompressionSlider"));

    ImageSavePanel screens(SnapshotConfig{}, aspect, true, nullptr);
    EXPECT_EQ(screens.snapshotConfig.renderer, StillRenderEngine::pathtracing);
    auto* cinema = screens.panel()->findChild<QCheckBox*>("cinemaCheckbox");
    ASSERT_TRUE(cinema);
    EXPECT_TRUE(cinema->isChecked());
    EXPECT_FALSE(cinema->isEnabled());
    EXPECT_FALSE(screens.panel()->findChild<ValuePicker*>("rendererPicker"));
    EXPECT_TRUE(screens.panel()->findChild<QWidget*>("stillQualitySettings"));
}

TEST(QuickImageExport, RenderImageShowsTheDraggablePicture) {
    testing::ensureTestApplication();
    auto document = Document::make();
    auto shared = document->shared();
    SnapshotConfig small;
    small.format = SnapshotFormat::jpeg;
    small.preferredResolution = ResolutionCategory::thumbnail;
    shared->pivoraState()->setSnapshotConfig(small);
    DragoutExportView view(shared);
    EXPECT_FALSE(view.emptyHint()->isHidden());
    EXPECT_FALSE(view.picture());
    view.renderPressed();
    ASSERT_TRUE(view.picture());
    EXPECT_TRUE(view.emptyHint()->isHidden());
    const auto& snapshot = shared->pivoraState()->values().lastSnapshot;
    ASSERT_TRUE(snapshot);
    const std::filesystem::path file = snapshot->url;
    EXPECT_EQ(file.extension(), ".jpg");
    EXPECT_EQ(file.filename().string().rfind("Pivora Image ", 0), 0u);
    EXPECT_EQ(file.stem().string().size(), std::string("Pivora Image ").size() + 4);
    std::vector<std::string> uses;
    view.picture()->log = [&](const std::string& location) { uses.push_back(location); };
    auto savedOpen = DragFileBehaviour::openFile();
    DragFileBehaviour::openFile() = [](const std::filesystem::path&) {};
    const auto saveAs = std::filesystem::temp_directory_path() / ("pivora-saveas-" + std::to_string(::getpid()) + ".png");
    DragoutImage::askForPNGFile() = [&](QWidget*) { return std::optional<std::filesystem::path>(saveAs); };
    view.picture()->doubleClickOpen();
    view.picture()->saveAs();
    EXPECT_EQ(uses, (std::vector<std::string>{"dragout.doubleClick.openInFinder", "dragout.context.saveAs"}));
    std::ifstream written(saveAs, std::ios::binary);
    char magic[4] = {};
    written.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG") << "Save as writes PNG whatever the rendered format";
    DragFileBehaviour::openFile() = savedOpen;
    std::filesystem::remove(file);
    std::filesystem::remove(saveAs);
}

}  // namespace
}  // namespace pivora

#include "ui/export/MultiSettingsAccessory.h"
#include "ui/shell/ShellAnalytics.h"

namespace pivora {
namespace {

TEST(MultiSettingsAccessory, RecordsTheConfirmedChoiceAndFilePanelsAreSeen) {
    testing::ensureTestApplication();
    std::vector<std::pair<std::string, nlohmann::json>> events;
    auto saved = ShellAnalytics::sink();
    ShellAnalytics::sink() = [&](const std::string& event, const nlohmann::json& properties) {
        events.emplace_back(event, properties);
    };
    MultiSettingsViewController accessory;
    accessory.recordConfirmed();
    accessory.saveAllAppStoreIphoneSizes()->setChecked(true);
    accessory.recordConfirmed();
    ShellAnalytics::sink() = saved;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, "multi_snapshot_configured");
    EXPECT_EQ(events[0].second, (nlohmann::json{{"filename_as_top_label", false}, {"save_all_appstore_sizes", false}}));
    EXPECT_EQ(events[1].second["save_all_appstore_sizes"], true);

    EXPECT_FALSE(anyFilePanelOpen());
    QFileDialog panel;
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.show();
    EXPECT_TRUE(anyFilePanelOpen());
    panel.hide();
    EXPECT_FALSE(anyFilePanelOpen());
}

}  // namespace
}  // namespace pivora

namespace pivora {
namespace {

TEST(LottieModeView, ShowsTheFilesNameUnderItsIconAndDragsOutTheFile) {
    testing::ensureTestApplication();
    const auto folder = std::filesystem::temp_directory_path() / ("pivora-lottie-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "Mein Bildschirm ü.json";
    std::ofstream(file) << "{}";
    LottieModeView view(file);
    EXPECT_EQ(view.nameLabel()->text().toStdString(), "Mein Bildschirm ü.json") << "the decoded last path component";
    auto* tile = view.findChild<QWidget*>("lottieTile");
    ASSERT_TRUE(tile);
    std::vector<std::filesystem::path> dragged;
    auto savedDrag = DragFileBehaviour::performDrag();
    DragFileBehaviour::performDrag() = [&](QWidget*, const std::filesystem::path& p) { dragged.push_back(p); };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), QPointF(40, 40), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tile, &press);
    QCoreApplication::sendEvent(tile, &move);
    EXPECT_EQ(dragged, std::vector<std::filesystem::path>{file});
    DragFileBehaviour::performDrag() = savedDrag;
    UserDefaults::standard().removeObject("onbhdov");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pivora
