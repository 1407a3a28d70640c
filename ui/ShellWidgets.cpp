#include "ui/ShellWidgets.h"

#include <QDir>
#include <QHeaderView>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>

#include "ui/Controls.h"

namespace rz::ui {

namespace {

QString CleanFolderPath(const QString& path) { return QDir::cleanPath(QDir::fromNativeSeparators(path)); }

// Desktop icons where the icon theme has them, the style's otherwise.
QFileIconProvider* IconProvider() {
    static QFileIconProvider provider;
    return &provider;
}

// Calls changing() before and changed() after every change of rows or layout of model. Connected
// before a view gets the model, so it runs ahead of the view's own reaction to the change.
void WatchChanges(QAbstractItemModel* model, QObject* context, std::function<void()> changing,
                  std::function<void()> changed) {
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeInserted, context, changing);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, context, changed);
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, context, changing);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, context, changed);
    QObject::connect(model, &QAbstractItemModel::layoutAboutToBeChanged, context, changing);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, context, changed);
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, context, changing);
    QObject::connect(model, &QAbstractItemModel::modelReset, context, changed);
}

}  // namespace

TJamShellTree::TJamShellTree(QWidget* parent) : QTreeView(parent), model_(new QFileSystemModel(this)) {
    model_->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    model_->setReadOnly(true);
    model_->setIconProvider(IconProvider());
    // The model's invisible top holds the root folder, so "/" itself can be chosen.
    model_->setRootPath(QDir::rootPath());
    WatchChanges(
        model_, this, [this] { ++modelChanging_; },
        [this] {
            --modelChanging_;
            // The view reacts to the change after this; put things right once it has.
            QTimer::singleShot(0, this, &TJamShellTree::keepSelection);
        });
    connect(model_, &QFileSystemModel::directoryLoaded, this, [this] {
        if (scrollPending_ && currentIndex().isValid()) scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column) hideColumn(column);
    setHeaderHidden(true);
    setIndentation(19);
    setFont(DesignFont("Segoe UI", 9));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    setUniformRowHeights(true);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // A current row moved by the model is no choice of the user's.
        if (modelChanging_ == 0 && !restoring_) takeCurrent(current);
    });
}

void TJamShellTree::takeCurrent(const QModelIndex& current) {
    if (!current.isValid()) return;
    const QString path = model_->filePath(current);
    if (path == selected_) return;
    selected_ = path;
    emit folderSelected(path);
}

void TJamShellTree::keepSelection() {
    if (modelChanging_ != 0 || selected_.isEmpty()) return;
    const QModelIndex wanted = model_->index(selected_);
    if (wanted == currentIndex()) return;
    if (wanted.isValid() && QFileInfo(selected_).isDir()) {
        restoring_ = true;
        setCurrentIndex(wanted);
        restoring_ = false;
    } else {
        // The folder itself is gone: the row the view moved to is the new selection.
        takeCurrent(currentIndex());
    }
}

bool TJamShellTree::selectFolder(const QString& path) {
    const QString clean = CleanFolderPath(path);
    const QModelIndex index = model_->index(clean);
    if (!index.isValid() || !model_->isDir(index)) return false;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) expand(up);
    setCurrentIndex(index);
    takeCurrent(index);
    scrollTo(index, QAbstractItemView::PositionAtCenter);
    // The branches above fill in from a thread: keep the folder in sight until they have.
    scrollPending_ = true;
    QTimer::singleShot(1500, this, [this] { scrollPending_ = false; });
    return true;
}

// ---------------------------------------------------------------------------------------------

TJamShellList::TJamShellList(QWidget* parent) : QTreeView(parent), model_(new QFileSystemModel(this)) {
    model_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    // Folders are never filtered; files only when their name matches, whatever its letter case.
    model_->setNameFilters({"*.kry"});
    model_->setNameFilterDisables(false);
    // Names can be edited in place (F2).
    model_->setReadOnly(false);
    model_->setIconProvider(IconProvider());
    WatchChanges(model_, this, [] {}, [this] { QTimer::singleShot(0, this, &TJamShellList::keepFolder); });
    setModel(model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(false);
    header()->resizeSection(0, 200);
}

void TJamShellList::showFolder(const QString& path) {
    const QString clean = CleanFolderPath(path);
    if (clean == folder_) return;
    folder_ = clean;
    model_->setRootPath(clean);
    setRootIndex(model_->index(clean));
    clearSelection();
}

void TJamShellList::keepFolder() {
    if (folder_.isEmpty()) return;
    const QModelIndex wanted = model_->index(folder_);
    if (wanted.isValid() && wanted != rootIndex()) setRootIndex(wanted);
}

int TJamShellList::SelCount() const { return int(selectionModel()->selectedRows().size()); }

QModelIndex TJamShellList::Selected() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

bool TJamShellList::isFolder(const QModelIndex& item) const { return model_->isDir(item); }

QString TJamShellList::ObjectName(const QModelIndex& item) const { return model_->fileName(item); }

void TJamShellList::openFolder(const QModelIndex& item) {
    const QString path = model_->filePath(item);
    showFolder(path);
    emit folderOpened(path);
}

void TJamShellList::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onKeyPress) {
        char key = 13;
        onKeyPress(key);
        if (key == 0) {
            event->accept();
            return;
        }
    }
    // Backspace goes up to the parent folder, as in the desktop's file managers.
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier && !folder_.isEmpty()) {
        const QString parent = QFileInfo(folder_).path();
        if (parent != folder_) {
            showFolder(parent);
            emit folderOpened(parent);
        }
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TJamShellList::mouseDoubleClickEvent(QMouseEvent* event) {
    // The press that starts a double click selects as usual; the double click itself is the
    // window's, also when it lands beside the items.
    QTreeView::mousePressEvent(event);
    if (onDblClick && event->button() == Qt::LeftButton) onDblClick();
}

// ---------------------------------------------------------------------------------------------

TJamShellLink::TJamShellLink(TJamShellTree* tree, TJamShellList* list, QObject* parent) : QObject(parent) {
    connect(tree, &TJamShellTree::folderSelected, list, &TJamShellList::showFolder);
    connect(list, &TJamShellList::folderOpened, tree, [tree](const QString& path) { tree->selectFolder(path); });
}

}  // namespace rz::ui
