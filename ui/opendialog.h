// The open dialog: Qt's own file dialog, set up for program files, that
// hands back the chosen files as the bytes the system names them by.
//
// Qt keeps file names as text and cannot name a file whose name is not
// valid UTF-8 (a program file named in code page 1251 by an older system):
// its folder listing leaves such files out. The dialog shows them too,
// through TByteNameModel, each under a readable name with its bytes kept
// behind it, and a pick of one gives back those bytes.
#pragma once

#include <QAbstractProxyModel>
#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QPersistentModelIndex>
#include <QString>
#include <optional>
#include <vector>

class QFileSystemModel;
class QWidget;

namespace kvirlan {

// Shows the open dialog in StartDir, with LastFile (bytes) filled in, and
// waits for the player: the chosen files' paths in the order the dialog's
// name box shows them (a typed name need not exist), none when cancelled.
QByteArrayList AskProgramFilesInDialog(QWidget* Parent, const QByteArray& LastFile,
                                       const QString& StartDir);

// The file dialog's folder model, with the files that it cannot name added
// to the folder in view: after the files it lists, in the order of their
// bytes, each shown by ReadableFileName, made unique within the folder by a
// number where it would read like another entry. Such a row is a file that
// can be picked and opened, no folder to enter, and nothing to rename or
// delete. Every other row is the file system model's own.
class TByteNameModel final : public QAbstractProxyModel {
  public:
    explicit TByteNameModel(QObject* Parent = nullptr);

    // The source must be a QFileSystemModel.
    void setSourceModel(QAbstractItemModel* Source) override;

    // Whether Index is one of the added rows.
    bool IsAddedFile(const QModelIndex& Index) const;
    // The bytes of the added file that Path (the folder in view, a slash and
    // a shown name) stands for.
    std::optional<QByteArray> AddedFileBytes(const QString& Path) const;
    // The name an added file of the folder in view is shown by, given the
    // bytes of its name; empty when there is none.
    QString ShownName(const QByteArray& NameBytes) const;

    QModelIndex mapToSource(const QModelIndex& Proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& Source) const override;
    QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    QModelIndex sibling(int Row, int Column, const QModelIndex& Index) const override;
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    bool hasChildren(const QModelIndex& Parent = {}) const override;
    bool canFetchMore(const QModelIndex& Parent) const override;
    void fetchMore(const QModelIndex& Parent) override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QMap<int, QVariant> itemData(const QModelIndex& Index) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;
    void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;

  private:
    struct TAddedFile {
        QByteArray Name; // the name's bytes
        QString Shown;
        bool Enabled = true; // it matches the name filter
        qint64 Size = 0;
        QDateTime Modified;
        QString Type;
        int Permissions = 0; // QFile::Permissions
    };

    // Reads the folder in view again and adds or drops rows to match.
    void Rescan();
    std::vector<TAddedFile> AddedFilesOfFolder() const;
    int SourceRows() const;
    QModelIndex FolderIndex() const;
    const TAddedFile* AddedFileAt(const QModelIndex& Index) const;
    void* AddedTag() const;
    void ConnectSource();

    QFileSystemModel* Files = nullptr;
    QPersistentModelIndex Folder; // the folder in view, in the source
    std::vector<TAddedFile> Added;
    // The persistent indexes while the source changes its layout: each
    // added row by its number among the added, the others by the source.
    struct TKeptIndex {
        QPersistentModelIndex Proxy;
        QPersistentModelIndex Source;
        int AddedRow = -1;
    };
    std::vector<TKeptIndex> Kept;
};

} // namespace kvirlan
