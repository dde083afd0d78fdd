#include "ui/opendialog.h"

#include <QAbstractFileIconProvider>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ui/controller.h"

namespace kvirlan {

namespace {

// The columns of the file system model.
enum { NameColumn, SizeColumn, TypeColumn, TimeColumn };

// The permissions of a file's mode, as QFile gives them.
int PermissionsOf(mode_t Mode) {
    int P = 0;
    if (Mode & S_IRUSR)
        P |= QFile::ReadOwner | QFile::ReadUser;
    if (Mode & S_IWUSR)
        P |= QFile::WriteOwner | QFile::WriteUser;
    if (Mode & S_IXUSR)
        P |= QFile::ExeOwner | QFile::ExeUser;
    if (Mode & S_IRGRP)
        P |= QFile::ReadGroup;
    if (Mode & S_IWGRP)
        P |= QFile::WriteGroup;
    if (Mode & S_IXGRP)
        P |= QFile::ExeGroup;
    if (Mode & S_IROTH)
        P |= QFile::ReadOther;
    if (Mode & S_IWOTH)
        P |= QFile::WriteOther;
    if (Mode & S_IXOTH)
        P |= QFile::ExeOther;
    return P;
}

// The first bytes of a regular file, by which its type is told as the file
// system model tells it. Nothing is waited for: a file swapped for a FIFO
// gives nothing.
QByteArray HeadOf(const QByteArray& Path) {
    const int File = ::open(Path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (File < 0)
        return {};
    QByteArray Head(512, '\0');
    struct stat Info {};
    ssize_t Read = -1;
    if (::fstat(File, &Info) == 0 && S_ISREG(Info.st_mode))
        Read = ::read(File, Head.data(), static_cast<std::size_t>(Head.size()));
    ::close(File);
    Head.resize(Read > 0 ? static_cast<qsizetype>(Read) : 0);
    return Head;
}

// The path of the file Name in Folder, both bytes.
QByteArray PathIn(const QByteArray& Folder, const QByteArray& Name) {
    return Folder.endsWith('/') ? Folder + Name : Folder + '/' + Name;
}

QString Shown(const QByteArray& Name) {
    return QString::fromStdString(ReadableFileName(Name.toStdString()));
}

} // namespace

TByteNameModel::TByteNameModel(QObject* Parent) : QAbstractProxyModel(Parent) {}

void* TByteNameModel::AddedTag() const {
    // No index of the file system model carries this pointer: its own point
    // at its nodes.
    return const_cast<void*>(static_cast<const void*>(&Added));
}

bool TByteNameModel::IsAddedFile(const QModelIndex& Index) const {
    return Index.isValid() && Index.model() == this && Index.internalPointer() == AddedTag();
}

const TByteNameModel::TAddedFile* TByteNameModel::AddedFileAt(const QModelIndex& Index) const {
    if (!IsAddedFile(Index))
        return nullptr;
    const int k = Index.row() - SourceRows();
    return k >= 0 && k < static_cast<int>(Added.size()) ? &Added[static_cast<std::size_t>(k)]
                                                        : nullptr;
}

int TByteNameModel::SourceRows() const {
    return Files && Folder.isValid() ? Files->rowCount(Folder) : 0;
}

QModelIndex TByteNameModel::FolderIndex() const {
    return mapFromSource(Folder);
}

void TByteNameModel::setSourceModel(QAbstractItemModel* Source) {
    if (Files)
        disconnect(Files, nullptr, this, nullptr);
    beginResetModel();
    Files = qobject_cast<QFileSystemModel*>(Source);
    QAbstractProxyModel::setSourceModel(Files);
    Folder = QPersistentModelIndex();
    Added.clear();
    endResetModel();
    if (!Files)
        return;
    ConnectSource();
    Rescan();
}

// Every change of the source reaches the views as the same change here; the
// added rows stand after the source's rows of their folder, so a row the
// source inserts or removes there moves them like its own rows.
void TByteNameModel::ConnectSource() {
    QAbstractItemModel* Source = Files;
    connect(Source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex& Parent, int First, int Last) {
                beginInsertRows(mapFromSource(Parent), First, Last);
            });
    connect(Source, &QAbstractItemModel::rowsInserted, this, [this] {
        endInsertRows();
        Rescan();
    });
    connect(Source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& Parent, int First, int Last) {
                beginRemoveRows(mapFromSource(Parent), First, Last);
            });
    connect(Source, &QAbstractItemModel::rowsRemoved, this, [this] {
        endRemoveRows();
        // The folder in view itself went: its added rows went with it.
        if (!Folder.isValid())
            Added.clear();
        Rescan();
    });
    connect(Source, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex& From, int First, int Last, const QModelIndex& To, int Row) {
                beginMoveRows(mapFromSource(From), First, Last, mapFromSource(To), Row);
            });
    connect(Source, &QAbstractItemModel::rowsMoved, this, [this] { endMoveRows(); });
    connect(Source, &QAbstractItemModel::columnsAboutToBeInserted, this,
            [this](const QModelIndex& Parent, int First, int Last) {
                beginInsertColumns(mapFromSource(Parent), First, Last);
            });
    connect(Source, &QAbstractItemModel::columnsInserted, this, [this] { endInsertColumns(); });
    connect(Source, &QAbstractItemModel::columnsAboutToBeRemoved, this,
            [this](const QModelIndex& Parent, int First, int Last) {
                beginRemoveColumns(mapFromSource(Parent), First, Last);
            });
    connect(Source, &QAbstractItemModel::columnsRemoved, this, [this] { endRemoveColumns(); });
    connect(Source, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        beginResetModel();
        Folder = QPersistentModelIndex();
        Added.clear();
    });
    connect(Source, &QAbstractItemModel::modelReset, this, [this] {
        endResetModel();
        Rescan();
    });
    connect(Source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& TopLeft, const QModelIndex& BottomRight,
                   const QList<int>& Roles) {
                emit dataChanged(mapFromSource(TopLeft), mapFromSource(BottomRight), Roles);
            });
    connect(Source, &QAbstractItemModel::headerDataChanged, this,
            [this](Qt::Orientation Orientation, int First, int Last) {
                emit headerDataChanged(Orientation, First, Last);
            });
    connect(Source, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this](const QList<QPersistentModelIndex>& Parents,
                   QAbstractItemModel::LayoutChangeHint Hint) {
                QList<QPersistentModelIndex> Mapped;
                for (const QPersistentModelIndex& P : Parents)
                    Mapped.push_back(mapFromSource(P));
                emit layoutAboutToBeChanged(Mapped, Hint);
                Kept.clear();
                const int Rows = SourceRows();
                for (const QModelIndex& P : persistentIndexList()) {
                    if (IsAddedFile(P))
                        Kept.push_back({P, {}, P.row() - Rows});
                    else
                        Kept.push_back({P, mapToSource(P), -1});
                }
            });
    connect(Source, &QAbstractItemModel::layoutChanged, this,
            [this](const QList<QPersistentModelIndex>& Parents,
                   QAbstractItemModel::LayoutChangeHint Hint) {
                QModelIndexList From, To;
                const int Rows = SourceRows();
                for (const TKeptIndex& K : Kept) {
                    From.push_back(K.Proxy);
                    To.push_back(K.AddedRow >= 0
                                     ? createIndex(Rows + K.AddedRow, K.Proxy.column(), AddedTag())
                                     : mapFromSource(K.Source));
                }
                Kept.clear();
                changePersistentIndexList(From, To);
                QList<QPersistentModelIndex> Mapped;
                for (const QPersistentModelIndex& P : Parents)
                    Mapped.push_back(mapFromSource(P));
                emit layoutChanged(Mapped, Hint);
                Rescan();
            });
    connect(Files, &QFileSystemModel::rootPathChanged, this, [this] { Rescan(); });
    connect(Files, &QFileSystemModel::directoryLoaded, this, [this] { Rescan(); });
}

// The entries of the folder in view whose names the file system model
// cannot hold (its listing leaves out every name that is not valid UTF-8),
// as it would show them: no folders, which it could not enter, and the
// hidden files and the name filter as it has them. A shown name that would
// read like another entry of the folder gets the lowest free number.
std::vector<TByteNameModel::TAddedFile> TByteNameModel::AddedFilesOfFolder() const {
    std::vector<TAddedFile> Found;
    if (!Files || Files->rootPath().isEmpty())
        return Found;
    const QByteArray FolderBytes = QFile::encodeName(Files->rootPath());
    DIR* Entries = ::opendir(FolderBytes.constData());
    if (!Entries)
        return Found;
    std::set<QString> Names;
    std::vector<QByteArray> Undecodable;
    while (const dirent* Entry = ::readdir(Entries)) {
        const QByteArray Name(Entry->d_name);
        if (Name == "." || Name == "..")
            continue;
        if (QByteArrayView(Name).isValidUtf8())
            Names.insert(QString::fromUtf8(Name));
        else
            Undecodable.push_back(Name);
    }
    ::closedir(Entries);
    std::sort(Undecodable.begin(), Undecodable.end());

    const QDir::Filters Filter = Files->filter();
    const QStringList Patterns = Files->nameFilters();
    const QMimeDatabase Types;
    for (const QByteArray& Name : Undecodable) {
        const QByteArray Path = PathIn(FolderBytes, Name);
        struct stat Info {};
        if (::stat(Path.constData(), &Info) != 0 || S_ISDIR(Info.st_mode))
            continue;
        if (Name.startsWith('.') && !(Filter & QDir::Hidden))
            continue;
        if (!(Filter & QDir::Files))
            continue;
        QString Readable = Shown(Name);
        const bool Matches = Patterns.isEmpty() || QDir::match(Patterns, Readable);
        if (!Matches && !Files->nameFilterDisables())
            continue;
        if (Names.count(Readable)) {
            const QString Base = Readable;
            for (int n = 2; Names.count(Readable); ++n)
                Readable = Base + QStringLiteral(" (%1)").arg(n);
        }
        Names.insert(Readable);
        TAddedFile File;
        File.Name = Name;
        File.Shown = Readable;
        File.Enabled = Matches;
        File.Size = static_cast<qint64>(Info.st_size);
        File.Modified = QDateTime::fromSecsSinceEpoch(Info.st_mtime);
        const QMimeType Type = Types.mimeTypeForFileNameAndData(
            Shown(Name), S_ISREG(Info.st_mode) ? HeadOf(Path) : QByteArray());
        File.Type = Type.comment().isEmpty() ? Type.name() : Type.comment();
        File.Permissions = PermissionsOf(Info.st_mode);
        Found.push_back(std::move(File));
    }
    return Found;
}

// Only what changed changes, so that a pick of an added file in the list
// (a persistent index) outlives the coming and going of other files: the
// files gone are removed, the new ones inserted in their places (both lists
// are in the order of the names' bytes), and a file whose figures changed
// is told as changed.
void TByteNameModel::Rescan() {
    if (!Files)
        return;
    const QModelIndex NewFolder =
        Files->rootPath().isEmpty() ? QModelIndex() : Files->index(Files->rootPath());
    std::vector<TAddedFile> Found =
        NewFolder.isValid() ? AddedFilesOfFolder() : std::vector<TAddedFile>{};
    if (QModelIndex(Folder) != NewFolder) {
        if (!Added.empty()) {
            const int First = SourceRows();
            beginRemoveRows(FolderIndex(), First, First + static_cast<int>(Added.size()) - 1);
            Added.clear();
            endRemoveRows();
        }
        Folder = NewFolder;
        if (Found.empty() || !Folder.isValid())
            return;
        const int First = SourceRows();
        beginInsertRows(FolderIndex(), First, First + static_cast<int>(Found.size()) - 1);
        Added = std::move(Found);
        endInsertRows();
        return;
    }
    const QModelIndex Parent = FolderIndex();
    const int Rows = SourceRows();
    const auto IsFound = [&](const QByteArray& Name) {
        return std::any_of(Found.begin(), Found.end(),
                           [&](const TAddedFile& F) { return F.Name == Name; });
    };
    for (int i = static_cast<int>(Added.size()) - 1; i >= 0; --i)
        if (!IsFound(Added[static_cast<std::size_t>(i)].Name)) {
            beginRemoveRows(Parent, Rows + i, Rows + i);
            Added.erase(Added.begin() + i);
            endRemoveRows();
        }
    for (std::size_t j = 0; j < Found.size(); ++j) {
        const int Row = Rows + static_cast<int>(j);
        if (j < Added.size() && Added[j].Name == Found[j].Name) {
            TAddedFile& A = Added[j];
            const TAddedFile& F = Found[j];
            if (A.Shown != F.Shown || A.Enabled != F.Enabled || A.Size != F.Size ||
                A.Modified != F.Modified || A.Type != F.Type || A.Permissions != F.Permissions) {
                A = F;
                emit dataChanged(index(Row, 0, Parent),
                                 index(Row, columnCount(Parent) - 1, Parent));
            }
            continue;
        }
        beginInsertRows(Parent, Row, Row);
        Added.insert(Added.begin() + static_cast<std::ptrdiff_t>(j), Found[j]);
        endInsertRows();
    }
}

std::optional<QByteArray> TByteNameModel::AddedFileBytes(const QString& Path) const {
    if (!Files || !Folder.isValid())
        return std::nullopt;
    const QFileInfo Info(Path);
    if (QDir::cleanPath(Info.path()) != QDir::cleanPath(Files->rootPath()))
        return std::nullopt;
    for (const TAddedFile& File : Added)
        if (File.Shown == Info.fileName())
            return PathIn(QFile::encodeName(Files->rootPath()), File.Name);
    return std::nullopt;
}

QString TByteNameModel::ShownName(const QByteArray& NameBytes) const {
    for (const TAddedFile& File : Added)
        if (File.Name == NameBytes)
            return File.Shown;
    return {};
}

QModelIndex TByteNameModel::mapToSource(const QModelIndex& Proxy) const {
    if (!Files || !Proxy.isValid() || IsAddedFile(Proxy))
        return {};
    return createSourceIndex(Proxy.row(), Proxy.column(), Proxy.internalPointer());
}

QModelIndex TByteNameModel::mapFromSource(const QModelIndex& Source) const {
    if (!Files || !Source.isValid())
        return {};
    return createIndex(Source.row(), Source.column(), Source.internalPointer());
}

QModelIndex TByteNameModel::index(int Row, int Column, const QModelIndex& Parent) const {
    if (!Files || Row < 0 || Column < 0 || IsAddedFile(Parent))
        return {};
    const QModelIndex SourceParent = mapToSource(Parent);
    if (Folder.isValid() && SourceParent == QModelIndex(Folder)) {
        const int Rows = Files->rowCount(SourceParent);
        if (Row >= Rows) {
            if (Row >= Rows + static_cast<int>(Added.size()) ||
                Column >= Files->columnCount(SourceParent))
                return {};
            return createIndex(Row, Column, AddedTag());
        }
    }
    return mapFromSource(Files->index(Row, Column, SourceParent));
}

QModelIndex TByteNameModel::parent(const QModelIndex& Child) const {
    if (!Files || !Child.isValid())
        return {};
    if (IsAddedFile(Child))
        return FolderIndex();
    return mapFromSource(Files->parent(mapToSource(Child)));
}

QModelIndex TByteNameModel::sibling(int Row, int Column, const QModelIndex& Index) const {
    return Index.isValid() ? index(Row, Column, parent(Index)) : QModelIndex();
}

int TByteNameModel::rowCount(const QModelIndex& Parent) const {
    if (!Files || IsAddedFile(Parent) || Parent.column() > 0)
        return 0;
    const QModelIndex SourceParent = mapToSource(Parent);
    const int Rows = Files->rowCount(SourceParent);
    if (Folder.isValid() && SourceParent == QModelIndex(Folder))
        return Rows + static_cast<int>(Added.size());
    return Rows;
}

int TByteNameModel::columnCount(const QModelIndex& Parent) const {
    if (!Files || IsAddedFile(Parent))
        return 0;
    return Files->columnCount(mapToSource(Parent));
}

bool TByteNameModel::hasChildren(const QModelIndex& Parent) const {
    if (!Files || IsAddedFile(Parent))
        return false;
    const QModelIndex SourceParent = mapToSource(Parent);
    if (!Added.empty() && Folder.isValid() && SourceParent == QModelIndex(Folder))
        return true;
    return Files->hasChildren(SourceParent);
}

bool TByteNameModel::canFetchMore(const QModelIndex& Parent) const {
    return Files && !IsAddedFile(Parent) && Files->canFetchMore(mapToSource(Parent));
}

void TByteNameModel::fetchMore(const QModelIndex& Parent) {
    if (Files && !IsAddedFile(Parent))
        Files->fetchMore(mapToSource(Parent));
}

QVariant TByteNameModel::data(const QModelIndex& Index, int Role) const {
    if (!IsAddedFile(Index))
        return Files && Index.isValid() ? Files->data(mapToSource(Index), Role) : QVariant();
    const TAddedFile* File = AddedFileAt(Index);
    if (!File)
        return {};
    switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (Index.column()) {
        case NameColumn:
            return File->Shown;
        case SizeColumn:
            return QLocale::system().formattedDataSize(File->Size);
        case TypeColumn:
            return File->Type;
        case TimeColumn:
            return QLocale::system().toString(File->Modified, QLocale::ShortFormat);
        default:
            return {};
        }
    case Qt::DecorationRole:
        if (Index.column() == NameColumn && Files->iconProvider())
            return Files->iconProvider()->icon(QAbstractFileIconProvider::File);
        return {};
    case Qt::TextAlignmentRole:
        if (Index.column() == SizeColumn)
            return QVariant(Qt::AlignTrailing | Qt::AlignVCenter);
        return {};
    case QFileSystemModel::FilePathRole:
        return QDir(Files->rootPath()).filePath(File->Shown);
    case QFileSystemModel::FileNameRole:
        return File->Shown;
    case QFileSystemModel::FilePermissions:
        return File->Permissions;
    default:
        return {};
    }
}

QMap<int, QVariant> TByteNameModel::itemData(const QModelIndex& Index) const {
    return IsAddedFile(Index) ? QAbstractItemModel::itemData(Index)
                              : QAbstractProxyModel::itemData(Index);
}

Qt::ItemFlags TByteNameModel::flags(const QModelIndex& Index) const {
    if (IsAddedFile(Index)) {
        const TAddedFile* File = AddedFileAt(Index);
        if (!File || !File->Enabled)
            return Qt::ItemNeverHasChildren;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }
    return Files && Index.isValid() ? Files->flags(mapToSource(Index)) : Qt::NoItemFlags;
}

QVariant TByteNameModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    return Files ? Files->headerData(Section, Orientation, Role) : QVariant();
}

// The source sorts its own rows; the added ones keep the order of their
// bytes after them.
void TByteNameModel::sort(int Column, Qt::SortOrder Order) {
    if (Files)
        Files->sort(Column, Order);
}

namespace {

// Widens the detail view's columns, where they are narrower, to what their
// texts take in the player's language: Qt sizes them for English samples
// ("128.88 GB", "10/29/81 02:02PM"), and its own saved widths carry them
// over, so that Russian sizes and dates were cut short («52 ...йты»). The
// places beside them are widened to their names («Компьютер») likewise.
void FitColumns(QFileDialog& Dialog, QFileSystemModel& Files) {
    auto* Details = Dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* Splitter = Dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    auto* Places = Dialog.findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
    if (!Details)
        return;
    QHeaderView* Header = Details->header();
    const QFontMetrics Metrics(Details->font());
    const int Margin =
        2 * (Details->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Details) + 1) +
        Metrics.horizontalAdvance(QLatin1Char(' '));
    const QLocale Locale = QLocale::system();
    const QDateTime Sample(QDate(2000, 12, 28), QTime(20, 58, 58));
    const QMimeDatabase Types;
    const QStringList Samples[] = {
        {},
        {Locale.formattedDataSize(1023), Locale.formattedDataSize(1024 * 1024 - 1),
         Locale.formattedDataSize(1024LL * 1024 * 1024 - 1)},
        {Files.iconProvider() ? Files.iconProvider()->type(QFileInfo(QDir::rootPath())) : QString(),
         Files.iconProvider() ? Files.iconProvider()->type(QFileInfo(QDir::homePath())) : QString(),
         Types.mimeTypeForName(QStringLiteral("text/plain")).comment(),
         Types.mimeTypeForFile(QStringLiteral("program.prg"), QMimeDatabase::MatchExtension)
             .comment()},
        {Locale.toString(Sample, QLocale::ShortFormat)},
    };
    for (int Column = SizeColumn; Column <= TimeColumn; ++Column) {
        int Needed = Header->sectionSizeHint(Column);
        for (const QString& Text : Samples[Column])
            Needed = std::max(Needed, Metrics.horizontalAdvance(Text) + Margin);
        if (Header->sectionSize(Column) < Needed)
            Header->resizeSection(Column, Needed);
    }
    // The places beside the list: «Компьютер» and the home folder.
    if (Splitter && Places && Splitter->count() == 2) {
        QList<int> Sizes = Splitter->sizes();
        const int Needed = Places->sizeHintForColumn(0) + 2 * Places->frameWidth() +
                           Places->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
        if (Sizes[0] > 0 && Sizes[0] < Needed) {
            Sizes[1] -= Needed - Sizes[0];
            Sizes[0] = Needed;
            Splitter->setSizes(Sizes);
        }
    }
}

// Once the dialog is laid out, as it comes up, it grows to show the detail
// view's columns whole, within the screen: the widths Qt saves between
// dialogs, ours among them, are not the dialog's.
class TShowColumnsWhole final : public QObject {
  public:
    TShowColumnsWhole(QFileDialog& Of, QTreeView& View) : QObject(&Of), Dialog(Of), Details(View) {}

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != &Dialog || Event->type() != QEvent::Show)
            return false;
        int Columns = 2 * Details.frameWidth() +
                      Details.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &Details);
        for (int Column = NameColumn; Column <= TimeColumn; ++Column)
            if (!Details.header()->isSectionHidden(Column))
                Columns += Details.header()->sectionSize(Column);
        int Width = Dialog.width() + Columns - Details.width();
        if (const QScreen* Screen = Dialog.screen())
            Width = std::min(Width, Screen->availableGeometry().width());
        if (Width > Dialog.width())
            Dialog.resize(Width, Dialog.height());
        return false;
    }

  private:
    QFileDialog& Dialog;
    QTreeView& Details;
};

// The pick of an added file: a double click or Enter on it opens the
// chosen files, as on any file, instead of the dialog's own handling, which
// would take a row it cannot name for the top of the file system.
class TAddedFileActivation final : public QObject {
  public:
    TAddedFileActivation(QFileDialog& Of, const TByteNameModel& With, QObject* Parent)
        : QObject(Parent), Dialog(Of), Model(With) {}

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        auto* View = qobject_cast<QAbstractItemView*>(Watched);
        if (!View)
            View = qobject_cast<QAbstractItemView*>(Watched->parent());
        if (!View)
            return false;
        switch (Event->type()) {
        case QEvent::MouseButtonDblClick: {
            const auto* Mouse = static_cast<QMouseEvent*>(Event);
            if (Mouse->button() != Qt::LeftButton ||
                !Model.IsAddedFile(View->indexAt(Mouse->position().toPoint())))
                return false;
            Accept();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const auto* Mouse = static_cast<QMouseEvent*>(Event);
            if (!View->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr,
                                          View) ||
                Mouse->button() != Qt::LeftButton || Mouse->modifiers() != Qt::NoModifier ||
                !Model.IsAddedFile(View->indexAt(Mouse->position().toPoint())))
                return false;
            Accept();
            return true;
        }
        case QEvent::KeyPress: {
            const auto* Key = static_cast<QKeyEvent*>(Event);
            if (Watched != View || (Key->key() != Qt::Key_Return && Key->key() != Qt::Key_Enter) ||
                !Model.IsAddedFile(View->currentIndex()))
                return false;
            Accept();
            return true;
        }
        default:
            return false;
        }
    }

  private:
    // The dialog's own accept, as its open button runs it.
    void Accept() { static_cast<QDialog&>(Dialog).accept(); }

    QFileDialog& Dialog;
    const TByteNameModel& Model;
};

// The files picked in the list, folders left out, in the order they were
// picked: the rows, and the name box's text as the dialog writes it for
// them (several names each in quotes).
struct TPickedFiles {
    QStringList Paths;
    QString Text;
    bool AnyAdded = false;
};

TPickedFiles PickedFiles(const TByteNameModel& Model, QAbstractItemView& List) {
    TPickedFiles Picked;
    QStringList Names;
    const auto* Files = static_cast<const QFileSystemModel*>(Model.sourceModel());
    for (const QModelIndex& Row : List.selectionModel()->selectedRows()) {
        const bool Added = Model.IsAddedFile(Row);
        if (!Added && Files->isDir(Model.mapToSource(Row)))
            continue;
        Picked.AnyAdded = Picked.AnyAdded || Added;
        Picked.Paths.push_back(Row.data(QFileSystemModel::FilePathRole).toString());
        Names.push_back(Row.data().toString());
    }
    if (Names.size() > 1)
        for (QString& Name : Names)
            Name = QLatin1Char('"') + Name + QLatin1Char('"');
    Picked.Text = Names.join(QLatin1Char(' '));
    return Picked;
}

// The name box shows the files picked in the list as the dialog writes them;
// the dialog's own writing leaves out the added files, so where one is
// picked the box is written here, after it.
void ShowPickedNames(const TPickedFiles& Picked, QLineEdit& NameBox) {
    if (!Picked.AnyAdded || NameBox.hasFocus() || !NameBox.isVisible())
        return;
    NameBox.setText(Picked.Text);
}

// The names of a name box that the player typed: several stand each in
// quotes, separated by spaces; anything else is one name, which may hold
// a quote itself.
QStringList TypedNames(const QString& Text) {
    const QString Names = Text.trimmed();
    if (Names.size() < 2 || !Names.startsWith(QLatin1Char('"')) ||
        !Names.endsWith(QLatin1Char('"')) || Names.count(QLatin1Char('"')) < 4)
        return {Text};
    QStringList Found;
    static const QRegularExpression Between(QStringLiteral("\"\\s*\""));
    for (const QString& Name : Names.mid(1, Names.size() - 2).split(Between))
        if (!Name.isEmpty())
            Found.push_back(Name);
    return Found;
}

} // namespace

QByteArrayList AskProgramFilesInDialog(QWidget* Parent, const QByteArray& LastFile,
                                       const QString& StartDir) {
    // The files of the last pick in the list, taken when the pick was made:
    // the folder's model may sort or fill in its rows later, and the name
    // box keeps the text the dialog wrote for the pick. It outlives the
    // dialog, whose picks write it.
    TPickedFiles LastPicked;
    QFileDialog Dialog(Parent, QStringLiteral("Открыть"), StartDir,
                       QStringLiteral("Программы машин (*.prg)"));
    Dialog.setObjectName(QStringLiteral("dlgOpenProg"));
    Dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a missing file comes back like any other; the loader
    // then reports it. The dialog's mode for several existing files would
    // refuse such a name, so the mode stays the one for any file, and its
    // file list lets the player pick several files at once (Ctrl or Shift);
    // the name box then shows them all, each in quotes.
    Dialog.setFileMode(QFileDialog::AnyFile);
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    Dialog.setSizeGripEnabled(true);

    auto* Files = Dialog.findChild<QFileSystemModel*>(QStringLiteral("qt_filesystem_model"));
    auto* NameBox = Dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* List = Dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    TByteNameModel* Model = nullptr;
    if (Files && NameBox && List) {
        Model = new TByteNameModel(&Dialog);
        Dialog.setProxyModel(Model); // the dialog owns it and makes its file model the source
        QObject::connect(List->selectionModel(), &QItemSelectionModel::selectionChanged, &Dialog,
                         [Model, List, NameBox, &LastPicked] {
                             LastPicked = PickedFiles(*Model, *List);
                             ShowPickedNames(LastPicked, *NameBox);
                         });
        auto* Activation = new TAddedFileActivation(Dialog, *Model, &Dialog);
        for (const char* Name : {"listView", "treeView"})
            if (auto* View = Dialog.findChild<QAbstractItemView*>(QLatin1String(Name))) {
                View->installEventFilter(Activation);
                View->viewport()->installEventFilter(Activation);
            }
    }
    for (const char* Name : {"listView", "treeView"})
        if (auto* View = Dialog.findChild<QAbstractItemView*>(QLatin1String(Name)))
            View->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (Files)
        FitColumns(Dialog, *Files);
    if (auto* Details = Dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        Dialog.installEventFilter(new TShowColumnsWhole(Dialog, *Details));

    // An absolute name also moves the dialog into that file's folder. A name
    // that Qt cannot hold is filled in as the folder shows it.
    if (!LastFile.isEmpty()) {
        const qsizetype Slash = LastFile.lastIndexOf('/');
        const QByteArray FolderBytes = Slash >= 0 ? LastFile.left(Slash) : QByteArray();
        const QByteArray NameBytes = LastFile.mid(Slash + 1);
        if (QByteArrayView(LastFile).isValidUtf8()) {
            Dialog.selectFile(QFile::decodeName(LastFile));
        } else if (Model && Slash >= 0 && QByteArrayView(FolderBytes).isValidUtf8()) {
            const QString Folder = QFile::decodeName(FolderBytes.isEmpty() ? "/" : FolderBytes);
            Dialog.setDirectory(Folder);
            const QString Name = Model->ShownName(NameBytes);
            Dialog.selectFile(QDir(Folder).filePath(Name.isEmpty() ? Shown(NameBytes) : Name));
        }
    }
    if (Dialog.exec() != QDialog::Accepted)
        return {};

    // The path of a name as the dialog shows it: an added file's own bytes,
    // or the bytes of the name Qt holds.
    const auto PathOf = [&](const QString& Path) {
        if (Model)
            if (const std::optional<QByteArray> Bytes = Model->AddedFileBytes(Path))
                return *Bytes;
        return QFile::encodeName(Path);
    };
    // The files picked in the list are taken as they were picked, where the
    // name box still shows them as the dialog wrote them: a name may hold
    // the quote that stands around each name there.
    QByteArrayList Chosen;
    if (NameBox && !LastPicked.Paths.isEmpty() && NameBox->text() == LastPicked.Text) {
        for (const QString& Path : LastPicked.Paths)
            Chosen.push_back(PathOf(Path));
        return Chosen;
    }
    // Typed names are read from the box, in the order the player typed
    // them: the dialog's list of chosen files would leave out a typed name
    // of a missing file, and splits a name at every quote.
    const QStringList Typed = NameBox ? TypedNames(NameBox->text()) : QStringList();
    if (Typed.size() > 1 || (Typed.size() == 1 && Typed.front().contains(QLatin1Char('"')))) {
        for (const QString& Name : Typed)
            Chosen.push_back(PathOf(QDir::cleanPath(Dialog.directory().absoluteFilePath(Name))));
        return Chosen;
    }
    // One name. A folder picked in the list together with a file is no
    // program; the name box leaves it out too.
    const QStringList Selected = Dialog.selectedFiles();
    for (const QString& File : Selected)
        if (!File.isEmpty() && !(Selected.size() > 1 && QFileInfo(File).isDir()))
            Chosen.push_back(PathOf(File));
    return Chosen;
}

} // namespace kvirlan
