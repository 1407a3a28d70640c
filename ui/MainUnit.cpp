#include "ui/MainUnit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "core/Language.h"
#include "ui/AboutBoxUnit.h"
#include "ui/CloseRequests.h"
#include "ui/ProFUnit.h"
#include "ui/QtLockerUi.h"

namespace rz::ui {

TMainForm* MainForm = nullptr;

namespace {

constexpr int kHeaderHeight = 33;
constexpr int kColumnWidth = 209;
constexpr int kButtonRowHeight = 41;

// text is what the picture shows; accessibility names the button by it and describes it by hint.
TImageButton* MakeImageButton(const QString& normal, const QString& pressed, const QString& art, const QString& text,
                              const QString& hint, QWidget* parent, QPoint at) {
    auto* button = new TImageButton(normal, pressed, art + ".svg", art + "-down.svg", parent);
    button->move(at);
    button->setToolTip(hint);
    button->normal()->setToolTip(hint);
    button->pressed()->setToolTip(hint);
    button->setAccessibleName(text);
    button->setAccessibleDescription(hint);
    return button;
}

}  // namespace

QString KryFilter() { return ContainerTypeName(false) + " (*.kry)"; }
QString StrongFilter() { return ContainerTypeName(true) + " (*.kryx)"; }

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), fs_(&SystemFileSystem()) {
    setObjectName("MainForm");
    setWindowTitle("ROZIRED Rerorezu 2.0");
    setWindowIcon(ArtworkIcon("logo.svg"));
    setFont(DesignFont("MS Sans Serif", 8));
    resize(622, 476);
    setAcceptDrops(true);

    auto* client = new QWidget(this);
    auto* stack = new QVBoxLayout(client);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    setCentralWidget(client);

    PageControl1 = new QTabWidget(client);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setIconSize(QSize(16, 16));
    stack->addWidget(PageControl1, 1);

    // The lock tab: Go! above the folder tree.
    QWidget* lockArea = makeTab(0, tr("Verschlüsseln - Verzeichnis auswählen, dessen Inhalt verschlüsselt werden soll "
                                      "und auf \"Go!\" klicken"),
                                tr("Verzeichnis verschlüsseln"));
    Panel14 = new TPanel(lockArea);
    Panel14->setObjectName("Panel14");
    Panel14->setFixedHeight(kButtonRowHeight);
    GoBtn2Area = MakeImageButton("GoBtn2", "GoBtn2Down", "go", "Go!", tr("Vorgang starten..."), Panel14, {8, 3});
    GoBtn2 = GoBtn2Area->normal();
    GoBtn2Down = GoBtn2Area->pressed();
    JamShellTree2 = new TJamShellTree(lockArea);
    JamShellTree2->setObjectName("JamShellTree2");
    auto* lockStack = new QVBoxLayout(lockArea);
    lockStack->setContentsMargins(0, 0, 0, 0);
    lockStack->setSpacing(0);
    lockStack->addWidget(Panel14);
    lockStack->addWidget(JamShellTree2, 1);

    // The unlock tab: Go! and the content button above the folder tree and the container list.
    QWidget* unlockArea = makeTab(1, tr("Entschlüsseln - KRY-Datei auswählen, deren Inhalt entschlüsselt werden soll "
                                        "und auf \"Go!\" klicken"),
                                  tr("Dateien entschlüsseln..."));
    Panel1 = new TPanel(unlockArea);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(kButtonRowHeight);
    GoBtnArea = MakeImageButton("GoBtn", "GoBtnDown", "go", "Go!", tr("Vorgang starten..."), Panel1, {8, 3});
    GoBtn = GoBtnArea->normal();
    GoBtnDown = GoBtnArea->pressed();
    ShowContent = new QPushButton(tr("&Inhalt anschauen..."), Panel1);
    ShowContent->setObjectName("ShowContent");
    ShowContent->setGeometry(120, 8, 129, 25);
    ShowContent->setIcon(ArtworkIcon("glyph-content.svg"));
    ShowContent->setIconSize(QSize(16, 16));
    // Beside unlock and the list: the container opened in the file manager, without unpacking it.
    OpenContent = new QPushButton(tr("Ö&ffnen..."), Panel1);
    OpenContent->setObjectName("OpenContent");
    OpenContent->setToolTip(tr("Zeigt die Dateien des Rerorezues in der Dateiverwaltung, ohne ihn auszupacken."));
    OpenContent->setGeometry(255, 8, std::max(90, OpenContent->sizeHint().width()), 25);
    OpenContent->setIcon(ArtworkIcon("glyph-content.svg"));
    OpenContent->setIconSize(QSize(16, 16));
    Panel2 = new TPanel(unlockArea, TPanel::Bevel::None);
    Panel2->setObjectName("Panel2");
    DirPanel = new TPanel(Panel2, TPanel::Bevel::None);
    DirPanel->setObjectName("DirPanel");
    DirPanel->resize(185, DirPanel->height());
    JamShellTree1 = new TJamShellTree(DirPanel);
    JamShellTree1->setObjectName("JamShellTree1");
    auto* dirStack = new QVBoxLayout(DirPanel);
    dirStack->setContentsMargins(0, 0, 0, 0);
    dirStack->addWidget(JamShellTree1);
    Splitter1 = new TSplitter(Panel2);
    Splitter1->setObjectName("Splitter1");
    JamShellList1 = new TJamShellList(Panel2);
    JamShellList1->setObjectName("JamShellList1");
    JamShellLink1 = new TJamShellLink(JamShellTree1, JamShellList1, this);
    JamShellLink1->setObjectName("JamShellLink1");
    auto* unlockStack = new QVBoxLayout(unlockArea);
    unlockStack->setContentsMargins(0, 0, 0, 0);
    unlockStack->setSpacing(0);
    unlockStack->addWidget(Panel1);
    unlockStack->addWidget(Panel2, 1);
    Panel2->onResize = [this] {
        // The button row above spans the same width; the split follows each change of that width,
        // whichever of the two panels the layout resizes first.
        if (Panel2->width() != splitWidth_) {
            splitWidth_ = Panel2->width();
            Panel1Resize();
        }
        layoutPanel2();
    };
    Splitter1->onDrag = [this](int dx) {
        const int width = std::clamp(DirPanel->width() + dx, 0, std::max(0, Panel2->width() - Splitter1->width()));
        DirPanel->resize(width, DirPanel->height());
        layoutPanel2();
    };

    // The information tab: a page the user may write on; nothing is kept.
    QWidget* infoArea =
        makeTab(2, tr("Informationen - Bitte lesen Sie sich diesen Text durch"), tr("KRY-Datei Informationen "));
    Memo1 = new QPlainTextEdit(infoArea);
    Memo1->setObjectName("Memo1");
    Memo1->setFont(DesignFont("Arial Black", 12, true));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* infoStack = new QVBoxLayout(infoArea);
    infoStack->setContentsMargins(0, 0, 0, 0);
    infoStack->addWidget(Memo1);

    PageControl1->setCurrentIndex(0);

    // The bottom bar: the web-site button on the left, about and exit on the right.
    Panel7 = new TPanel(client, TPanel::Bevel::None);
    Panel7->setObjectName("Panel7");
    Panel7->setFixedHeight(41);
    stack->addWidget(Panel7);
    wwwBtn = new QToolButton(Panel7);
    wwwBtn->setObjectName("wwwBtn");
    wwwBtn->setText(kMakerWebAddress);
    wwwBtn->setToolTip(tr("Auf zur ROZIRED Homepage..."));
    wwwBtn->setIcon(ArtworkIcon("glyph-www.svg"));
    wwwBtn->setIconSize(QSize(24, 25));
    wwwBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    wwwBtn->setAutoRaise(true);
    wwwBtn->setCursor(Qt::PointingHandCursor);
    // The address is longer than the designed 137 pixels hold in the fonts of a Linux desktop.
    wwwBtn->setGeometry(5, 5, std::max(137, wwwBtn->sizeHint().width()), 33);
    Panel8 = new TPanel(Panel7, TPanel::Bevel::None);
    Panel8->setObjectName("Panel8");
    // The pictures carry their words: each language has its own.
    const bool german = rz::CurrentLanguage() == rz::Language::German;
    ueberbtnArea = MakeImageButton("ueberbtn", "ueberBtn2", german ? "ueber" : "about", tr("Ueber"),
                                   tr("Informationen über das Programm"), Panel8, {1, 4});
    ueberbtn = ueberbtnArea->normal();
    ueberBtn2 = ueberbtnArea->pressed();
    EndeBtnArea = MakeImageButton("EndeBtn", "EndeBtnDown", german ? "ende" : "quit", tr("Ende"),
                                  tr("Hiermit verlassen Sie das Programm"), Panel8, {105, 4});
    EndeBtn = EndeBtnArea->normal();
    EndeBtnDown = EndeBtnArea->pressed();
    Panel7->onResize = [this] { layoutPanel7(); };

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setFixedHeight(19);
    StatusBar1->setSizeGripEnabled(true);
    for (int width : {250, 50}) {
        auto* part = new QLabel(StatusBar1);
        part->setFixedWidth(width);
        part->setFrameShape(QFrame::Panel);
        part->setFrameShadow(QFrame::Sunken);
        StatusBar1->addWidget(part);
    }
    setStatusBar(StatusBar1);

    SaveDialog1 = new QFileDialog(this, tr("Rerorezu anlegen"));
    SaveDialog1->setObjectName("SaveDialog1");
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog: the same on every desktop, in the program's language (German through Qt's
    // translations).
    SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);
    SaveDialog1->setOption(QFileDialog::HideNameFilterDetails);
    SaveDialog1->setNameFilters({KryFilter(), StrongFilter()});
    SaveDialog1->setDefaultSuffix("kry");
    // The file type chosen gives a name typed without an extension its extension (the dialog turns
    // the extension of a name that has one itself): the name decides the container's format.
    connect(SaveDialog1, &QFileDialog::filterSelected, this, [this](const QString& filter) {
        // Without the details the dialog names the type without its pattern.
        const bool strong = filter == StrongFilter() || filter + " (*.kryx)" == StrongFilter();
        SaveDialog1->setDefaultSuffix(strong ? "kryx" : "kry");
    });
    ShowProgramSizesAndDates(SaveDialog1);

    // The keyboard's way through the window: the tab bar (the tab widget puts it before its pages),
    // then on the current tab page Go! before the page's other controls, then the bottom bar from
    // left to right, and round to the tab bar. It is the order of creation too; it is set here so
    // that it stays when the window is built otherwise. Tab passes over the hidden pages.
    QWidget* const tabOrder[] = {GoBtn2Area,    JamShellTree2, GoBtnArea, ShowContent,  OpenContent, JamShellTree1,
                                 JamShellList1, Memo1,         wwwBtn,    ueberbtnArea, EndeBtnArea};
    for (size_t i = 1; i < std::size(tabOrder); ++i) QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // Event bindings.
    connect(GoBtn2Area, &TImageButton::mouseDown, this, &TMainForm::GoBtn2MouseDown);
    connect(GoBtn2Area, &TImageButton::mouseMove, this, &TMainForm::GoBtn2MouseMove);
    connect(GoBtn2Area, &TImageButton::mouseUp, this, &TMainForm::GoBtn2MouseUp);
    connect(GoBtn2Area, &TImageButton::click, this, &TMainForm::GoBtn2Click);
    connect(GoBtnArea, &TImageButton::mouseDown, this, &TMainForm::GoBtnMouseDown);
    connect(GoBtnArea, &TImageButton::mouseMove, this, &TMainForm::GoBtnMouseMove);
    connect(GoBtnArea, &TImageButton::mouseUp, this, &TMainForm::GoBtnMouseUp);
    connect(GoBtnArea, &TImageButton::click, this, &TMainForm::GoBtnClick);
    connect(ueberbtnArea, &TImageButton::mouseDown, this, &TMainForm::ueberbtnMouseDown);
    connect(ueberbtnArea, &TImageButton::mouseMove, this, &TMainForm::ueberbtnMouseMove);
    connect(ueberbtnArea, &TImageButton::mouseUp, this, &TMainForm::ueberbtnMouseUp);
    connect(ueberbtnArea, &TImageButton::click, this, &TMainForm::ueberbtnClick);
    connect(EndeBtnArea, &TImageButton::mouseDown, this, &TMainForm::EndeBtnMouseDown);
    connect(EndeBtnArea, &TImageButton::mouseMove, this, &TMainForm::EndeBtnMouseMove);
    connect(EndeBtnArea, &TImageButton::mouseUp, this, &TMainForm::EndeBtnMouseUp);
    connect(EndeBtnArea, &TImageButton::click, this, &TMainForm::EndeBtnClick);
    JamShellList1->onDblClick = [this] { JamShellList1DblClick(); };
    JamShellList1->onKeyPress = [this](char& key) { JamShellList1KeyPress(key); };
    connect(ShowContent, &QPushButton::clicked, this, &TMainForm::ShowContentClick);
    connect(OpenContent, &QPushButton::clicked, this, &TMainForm::OpenContentClick);
    connect(wwwBtn, &QToolButton::clicked, this, &TMainForm::wwwBtnClick);

    // A close asked for while an operation runs waits for its end, also when Qt would drop it.
    // It asks a running operation to stop, as the progress window's "Abbrechen" does.
    WatchCloseRequests(this, [this] {
        if (running_ == 0) return;
        closePending_ = true;
        if (ProForm && ProForm->isVisible()) ProForm->requestStop();
    });

    // Both trees open on the user's home folder.
    JamShellTree2->selectFolder(QDir::homePath());
    JamShellTree1->selectFolder(QDir::homePath());

    // Placed at the centre of the screen when first shown.
    PlaceCentred(this);
}

QWidget* TMainForm::makeTab(int index, const QString& header, const QString& title) {
    static const char* const kPictures[] = {"tab-lock.svg", "tab-unlock.svg", "tab-info.svg"};
    static const char* const kCaptions[] = {QT_TR_NOOP("Verschlüsseln"), QT_TR_NOOP("Entschlüsseln"),
                                            QT_TR_NOOP("Informationen")};

    auto* sheet = new QWidget(PageControl1);
    sheet->setObjectName(QString("TabSheet%1").arg(index + 1));
    (index == 0 ? TabSheet1 : index == 1 ? TabSheet2 : TabSheet3) = sheet;
    PageControl1->addTab(sheet, ArtworkIcon(kPictures[index]), tr(kCaptions[index]));

    auto* headerBar = new TPanel(sheet, TPanel::Bevel::Lowered, TPanel::Bevel::Raised);
    headerBar->setObjectName(QString("HeaderPanel%1").arg(index + 1));
    headerBar->setColour(kHeaderColour);
    headerBar->setFixedHeight(kHeaderHeight);
    auto* headerLabel = new TShadowLabel(header, headerBar);
    headerLabel->setObjectName(QString("HeaderLabel%1").arg(index + 1));
    headerLabel->setFont(DesignFont("MS Sans Serif", 8, true));
    headerLabel->move(16, 10);
    headerLabel->adjustSize();
    HeaderLabels[index] = headerLabel;
    // With as much room on the right as on the left; the shadow takes one pixel more.
    headerBar->onResize = [headerBar, headerLabel] { FitTextWidth(headerLabel, headerBar->width() - 2 * 16 - 1); };

    auto* column = new TPanel(sheet, TPanel::Bevel::Lowered, TPanel::Bevel::Raised);
    column->setObjectName(QString("ColumnPanel%1").arg(index + 1));
    column->setColour(kColumnColour);
    column->setFixedWidth(kColumnWidth);
    auto* frame = new TPanel(column, TPanel::Bevel::Lowered);
    frame->setGeometry(7, 7, 195, 284);
    auto* picture = new QLabel(frame);
    picture->setGeometry(1, 1, 193, 281);
    picture->setPixmap(Artwork("column.svg", picture->size()));
    auto* plate = new TPanel(frame, TPanel::Bevel::Raised);
    plate->setColour(kHeaderColour);
    plate->setGeometry(8, 8, 177, 73);
    auto* titleLabel = new TShadowLabel(title, plate);
    titleLabel->setObjectName(QString("TitleLabel%1").arg(index + 1));
    titleLabel->setGeometry(8, 8, 161, 57);
    titleLabel->setFont(DesignFont("Arial Black", 14));
    titleLabel->setWordWrap(true);
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FitTextWidth(titleLabel, titleLabel->width() - 1);
    QPalette palette = titleLabel->palette();
    palette.setColor(QPalette::WindowText, kMaroon);
    titleLabel->setPalette(palette);
    TitleLabels[index] = titleLabel;

    auto* workingArea = new QWidget(sheet);
    auto* rows = new QVBoxLayout(sheet);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(headerBar);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(0);
    columns->addWidget(column);
    columns->addWidget(workingArea, 1);
    rows->addLayout(columns, 1);
    return workingArea;
}

void TMainForm::layoutPanel2() {
    const int height = Panel2->height();
    const int dirWidth = std::min(DirPanel->width(), std::max(0, Panel2->width() - 3));
    DirPanel->setGeometry(0, 0, dirWidth, height);
    Splitter1->setGeometry(dirWidth, 0, 3, height);
    JamShellList1->setGeometry(dirWidth + 3, 0, std::max(0, Panel2->width() - dirWidth - 3), height);
}

void TMainForm::layoutPanel7() { Panel8->setGeometry(Panel7->width() - 214, 0, 214, Panel7->height()); }

// The press effect of the image buttons --------------------------------------------------------

namespace {

void PressDown(TImageButton* button, bool& pressed) {
    button->showPressed();
    pressed = true;
}

void PressMove(TImageButton* button, bool pressed, int x, int y) {
    if (!pressed) return;
    if (button->inside(x, y))
        button->showPressed();
    else
        button->showNormal();
}

void PressUp(TImageButton* button, bool& pressed) {
    button->showNormal();
    pressed = false;
}

}  // namespace

void TMainForm::GoBtn2MouseDown(Qt::MouseButton, int, int) { PressDown(GoBtn2Area, GoBtn2Pressed); }
void TMainForm::GoBtn2MouseMove(int X, int Y) { PressMove(GoBtn2Area, GoBtn2Pressed, X, Y); }
void TMainForm::GoBtn2MouseUp(Qt::MouseButton, int, int) { PressUp(GoBtn2Area, GoBtn2Pressed); }
void TMainForm::GoBtnMouseDown(Qt::MouseButton, int, int) { PressDown(GoBtnArea, GoBtnPressed); }
void TMainForm::GoBtnMouseMove(int X, int Y) { PressMove(GoBtnArea, GoBtnPressed, X, Y); }
void TMainForm::GoBtnMouseUp(Qt::MouseButton, int, int) { PressUp(GoBtnArea, GoBtnPressed); }
void TMainForm::ueberbtnMouseDown(Qt::MouseButton, int, int) { PressDown(ueberbtnArea, ueberbtnPressed); }
void TMainForm::ueberbtnMouseMove(int X, int Y) { PressMove(ueberbtnArea, ueberbtnPressed, X, Y); }
void TMainForm::ueberbtnMouseUp(Qt::MouseButton, int, int) { PressUp(ueberbtnArea, ueberbtnPressed); }
void TMainForm::EndeBtnMouseDown(Qt::MouseButton, int, int) { PressDown(EndeBtnArea, EndeBtnPressed); }
void TMainForm::EndeBtnMouseMove(int X, int Y) { PressMove(EndeBtnArea, EndeBtnPressed, X, Y); }
void TMainForm::EndeBtnMouseUp(Qt::MouseButton, int, int) { PressUp(EndeBtnArea, EndeBtnPressed); }

// A click restores the normal picture before its action, which may run a whole operation.
void TMainForm::GoBtn2Click() {
    PressUp(GoBtn2Area, GoBtn2Pressed);
    Verschlsseln1Click();
}

void TMainForm::GoBtnClick() {
    PressUp(GoBtnArea, GoBtnPressed);
    JamShellList1DblClick();
}

void TMainForm::ueberbtnClick() {
    auto* box = new TAboutBox(this);
    AboutBox = box;
    PressUp(ueberbtnArea, ueberbtnPressed);
    box->showModal();
    // The reference followed the new box; it is cleared with it rather than left pointing at a
    // destroyed window.
    delete box;
    if (AboutBox == box) AboutBox = nullptr;
}

void TMainForm::EndeBtnClick() {
    PressUp(EndeBtnArea, EndeBtnPressed);
    close();
}

// The unlock tab's list --------------------------------------------------------------------------

void TMainForm::JamShellList1DblClick() {
    if (JamShellList1->SelCount() == 0) return;
    const QModelIndex item = JamShellList1->Selected();
    if (JamShellList1->isFolder(item)) {
        JamShellList1->openFolder(item);
        return;
    }
    openfilenow(JamShellList1->ObjectName(item).toStdString());
}

void TMainForm::JamShellList1KeyPress(char& Key) {
    if (JamShellList1->isEditing() || Key != 13) return;
    JamShellList1DblClick();
    Key = 0;
}

void TMainForm::openfilenow(const std::string& name) {
    const std::string folder = JamShellTree1->SelectedFolder().toStdString();
    if (folder.empty()) return;
    Entschlsseln(ContainerPathInFolder(folder, name));
}

bool TMainForm::openContainer(const QString& path) {
    const QFileInfo file(path);
    if (!file.isFile()) return false;
    const QString container = QDir::cleanPath(file.absoluteFilePath());
    // The tree's folder is the one unlocked from: without it the list must not show the file.
    if (!JamShellTree1->selectFolder(QFileInfo(container).path())) return false;
    PageControl1->setCurrentIndex(1);
    JamShellList1->selectFile(container);
    JamShellList1->setFocus();
    return true;
}

bool TMainForm::openFolder(const QString& folder) {
    if (!QFileInfo(folder).isDir() || !JamShellTree2->selectFolder(folder)) return false;
    PageControl1->setCurrentIndex(0);
    GoBtn2Area->setFocus();
    return true;
}

std::string TMainForm::selectedContainerPath() const {
    if (JamShellList1->SelCount() == 0) return {};
    const QModelIndex item = JamShellList1->Selected();
    if (JamShellList1->isFolder(item)) return {};
    const std::string folder = JamShellTree1->SelectedFolder().toStdString();
    if (folder.empty()) return {};
    return ContainerPathInFolder(folder, JamShellList1->ObjectName(item).toStdString());
}

void TMainForm::ShowContentClick() {
    const std::string path = selectedContainerPath();
    if (!path.empty()) Inhaltanschauen(path);
}

void TMainForm::OpenContentClick() {
    const std::string path = selectedContainerPath();
    if (path.empty()) return;
    guarded([&](QtLockerUi& ui) {
        ui.openWhenListed();
        return rz::Inhaltanschauen(ui, *fs_, path);
    });
}

// The tree gets half of the tab's width. Read from Panel2, whose resizing calls this: Panel1 may not
// have its new width yet when width and height change at once.
void TMainForm::Panel1Resize() { DirPanel->resize(Panel2->width() / 2, DirPanel->height()); }

void TMainForm::wwwBtnClick() { OpenMakerWebAddress(); }

namespace {

// The local file or folder a drag carries first; empty when it carries none that exists.
QString DroppedPath(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QFileInfo path(url.toLocalFile());
        if (path.isDir() || path.isFile()) return QDir::cleanPath(path.absoluteFilePath());
    }
    return {};
}

}  // namespace

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (running_ == 0 && !DroppedPath(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    const QString path = DroppedPath(event->mimeData());
    if (running_ > 0 || path.isEmpty()) return;
    const bool taken = QFileInfo(path).isDir() ? openFolder(path) : openContainer(path);
    if (taken) event->acceptProposedAction();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // While an operation runs, a close (from the window manager, which Qt lets through between
    // files) asks it to stop, where it shows its progress, and takes effect once it has ended.
    if (running_ > 0) {
        closePending_ = true;
        if (ProForm && ProForm->isVisible()) ProForm->requestStop();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program at once, whatever other window is still up.
    if (event->isAccepted()) QCoreApplication::quit();
}

// The operations -----------------------------------------------------------------------------------

template <typename Operation>
void TMainForm::guarded(Operation operation) {
    ++running_;
    RunWithWindows(operation);
    if (--running_ == 0 && closePending_) {
        closePending_ = false;
        close();
    }
}

void TMainForm::Verschlsseln1Click() {
    const std::string folder = JamShellTree2->SelectedFolder().toStdString();
    if (folder.empty()) return;
    guarded([&](QtLockerUi& ui) { return rz::Verschlsseln1Click(ui, *fs_, folder, Dateien); });
}

void TMainForm::SaveItNow(const std::string& folderPath, const std::string& containerName, const Secret& password) {
    guarded([&](QtLockerUi& ui) { return rz::SaveItNow(ui, *fs_, folderPath, containerName, password, Dateien); });
}

void TMainForm::Entschlsseln(const std::string& containerPath) {
    guarded([&](QtLockerUi& ui) { return rz::Entschlsseln(ui, *fs_, containerPath); });
}

void TMainForm::Inhaltanschauen(const std::string& containerPath) {
    guarded([&](QtLockerUi& ui) { return rz::Inhaltanschauen(ui, *fs_, containerPath); });
}

}  // namespace rz::ui
