#include "ui/ShellWidgets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QHeaderView>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>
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

// The list's own filter: folders and containers of both formats, whatever the letter case of their
// names.
const QStringList kContainerFilters{"*.kry", "*.kryx"};

// A name filter that matches name alone: the wildcard characters in it stand for themselves.
QString LiteralWildcard(const QString& name) {
    QString pattern;
    for (const QChar c : name) {
        if (c == u'*' || c == u'?' || c == u'[')
            pattern += u'[' + QString(c) + u']';
        else
            pattern += c;
    }
    return pattern;
}

// Tells a view's owner when the user takes the view in hand (a click, a key or the wheel in it, a
// move of its scroll bars) and, once the events of the moment are through, when its viewport
// changed size or was shown, which moves the rows within it.
class ViewWatch : public QObject {
public:
    ViewWatch(QAbstractItemView* view, std::function<void()> userActed, std::function<void()> viewportChanged)
        : QObject(view),
          userActed_(std::move(userActed)),
          viewportChanged_(std::move(viewportChanged)),
          viewport_(view->viewport()) {
        view->installEventFilter(this);
        viewport_->installEventFilter(this);
        // Emitted for the user's moves of a scroll bar only, not for the program's.
        for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()})
            connect(bar, &QAbstractSlider::actionTriggered, this, [this] { userActed_(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::Wheel:
                userActed_();
                break;
            case QEvent::Resize:
            case QEvent::Show:
                // The view lays its rows out for the new size after this event.
                if (watched == viewport_) QTimer::singleShot(0, this, [this] { viewportChanged_(); });
                break;
            default:
                break;
        }
        return false;
    }

private:
    std::function<void()> userActed_;
    std::function<void()> viewportChanged_;
    QObject* viewport_;
};

// A size or date column of a file model in the program's language, and the type of a container,
// which the system's type database may not know (the program not installed, say); nothing for every
// other column and role.
QVariant ProgramSizeOrDate(const QFileSystemModel& files, const QModelIndex& index, int role) {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    switch (index.column()) {
        case 1: return files.isDir(index) ? QString() : ProgramLocale().formattedDataSize(files.size(index));
        case 2: {
            if (files.isDir(index)) return {};
            // Not fileName(), which asks data() again.
            const QString name = files.filePath(index);
            if (name.endsWith(QLatin1String(".kryx"), Qt::CaseInsensitive)) return ContainerTypeName(true);
            if (name.endsWith(QLatin1String(".kry"), Qt::CaseInsensitive)) return ContainerTypeName(false);
            return {};
        }
        case 3: return ProgramLocale().toString(files.lastModified(index), QLocale::ShortFormat);
        default: return {};
    }
}

// Between a file dialog's views and its own file model.
class ProgramSizesAndDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
            QVariant shown = ProgramSizeOrDate(*files, mapToSource(index), role);
            if (shown.isValid()) return shown;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

QString ContainerTypeName(bool strong) {
    return strong ? QCoreApplication::translate("desktop", "Rerorezu, stark verschlüsselt")
                  : QCoreApplication::translate("desktop", "Rerorezu");
}

QVariant TFileSystemModel::data(const QModelIndex& index, int role) const {
    QVariant shown = ProgramSizeOrDate(*this, index, role);
    return shown.isValid() ? shown : QFileSystemModel::data(index, role);
}

void ShowProgramSizesAndDates(QFileDialog* dialog) {
    dialog->setProxyModel(new ProgramSizesAndDates(dialog));
    // Qt sizes the detail columns for its English texts, too narrow for the German ones: size,
    // type and date take what they show, the name the rest. Set after the proxy, whose model
    // change resets the header's sections.
    if (auto* view = dialog->findChild<QTreeView*>("treeView")) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

TJamShellTree::TJamShellTree(QWidget* parent) : QTreeView(parent), model_(new TFileSystemModel(this)) {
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
            QTimer::singleShot(0, this, [this] {
                keepSelection();
                keepInSight();
            });
        });
    connect(model_, &QFileSystemModel::directoryLoaded, this, &TJamShellTree::keepInSight);
    setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column) hideColumn(column);
    setHeaderHidden(true);
    // The column is as wide as the names shown, at least as the view (see viewportEvent): a deep
    // folder's name is shown whole and reached by scrolling sideways.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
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
    new ViewWatch(this, [this] { following_ = false; }, [this] { keepInSight(); });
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
    // The branches above fill in from a thread: the folder moves down as rows arrive before it.
    following_ = true;
    keepInSight();
    return true;
}

bool TJamShellTree::viewportEvent(QEvent* event) {
    // The selected row is marked across the whole view, also where the names are short.
    if (event->type() == QEvent::Resize) header()->setMinimumSectionSize(viewport()->width());
    return QTreeView::viewportEvent(event);
}

void TJamShellTree::keepInSight() {
    if (!following_ || modelChanging_ != 0 || !currentIndex().isValid()) return;
    scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
    // Sideways the view stays at the left edge, where every branch above shows, unless the
    // folder's row starts too far right; then its branch goes to the left edge.
    QScrollBar* sideways = horizontalScrollBar();
    const int start = visualRect(currentIndex()).left() + sideways->value() - indentation();
    sideways->setValue(start <= viewport()->width() / 2 ? 0 : start);
}

// ---------------------------------------------------------------------------------------------

TJamShellList::TJamShellList(QWidget* parent) : QTreeView(parent), model_(new TFileSystemModel(this)) {
    model_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    // Folders are never filtered; files only when their name matches, whatever its letter case.
    model_->setNameFilters(kContainerFilters);
    model_->setNameFilterDisables(false);
    // Names can be edited in place (F2).
    model_->setReadOnly(false);
    model_->setIconProvider(IconProvider());
    WatchChanges(model_, this, [] {}, [this] {
        QTimer::singleShot(0, this, [this] {
            keepFolder();
            keepChosen();
        });
    });
    connect(model_, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
        if (CleanFolderPath(path) == folder_) keepChosen();
    });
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
    new ViewWatch(this, [this] { chosen_.clear(); }, [this] { keepChosen(); });
}

void TJamShellList::showFolder(const QString& path) {
    const QString clean = CleanFolderPath(path);
    if (clean == folder_) return;
    folder_ = clean;
    chosen_.clear();
    setExtraName({});
    model_->setRootPath(clean);
    setRootIndex(model_->index(clean));
    clearSelection();
}

bool TJamShellList::selectFile(const QString& path) {
    const QFileInfo file(path);
    if (!file.isFile()) return false;
    const QString clean = CleanFolderPath(file.absoluteFilePath());
    showFolder(QFileInfo(clean).path());
    // A container may carry another name (a copy renamed to .bak): the user chose this very file.
    if (!QDir::match(kContainerFilters, file.fileName())) setExtraName(file.fileName());
    chosen_ = clean;
    keepChosen();
    return true;
}

void TJamShellList::setExtraName(const QString& name) {
    if (name == extraName_) return;
    extraName_ = name;
    QStringList filters = kContainerFilters;
    if (!name.isEmpty()) filters.append(LiteralWildcard(name));
    model_->setNameFilters(filters);
}

void TJamShellList::keepChosen() {
    if (chosen_.isEmpty()) return;
    // Before the folder has loaded, this makes the file's row at once; the rows loaded later
    // are sorted around it.
    const QModelIndex item = model_->index(chosen_);
    if (!item.isValid() || item.parent() != rootIndex()) return;
    if (currentIndex() != item || SelCount() != 1)
        selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Up and down only: centred across as well, the names would move off the left edge.
    const int across = horizontalScrollBar()->value();
    scrollTo(item, QAbstractItemView::PositionAtCenter);
    horizontalScrollBar()->setValue(across);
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
