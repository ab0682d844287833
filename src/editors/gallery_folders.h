#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>

// Where the gallery's pictures live and how they are added and taken away. No widgets.
//
// The ready-made categories are folders under the program folder + "Example/". The program
// folder may be read-only on Linux, so the user's own category moves to the data folder when
// the program folder's one cannot be made or written, and a ready-made picture that cannot be
// removed is hidden instead: its path goes into a list kept in the data folder.

namespace orv {

enum class GalleryCategory {
  Protection,
  Business,
  Love,
  Festival,
  Icon,
  Feature,
  Digital,
  Cute,
  Life,
  Animated,
  User,
};
inline constexpr int kGalleryCategoryCount = 11;

struct GalleryCategoryInfo {
  const char *caption; // the tab's text
  const char *folder;  // under "Example/"
};
// In the order the tabs stand on screen, indexed by GalleryCategory.
const std::array<GalleryCategoryInfo, kGalleryCategoryCount> &GalleryCategories();

// The extensions the gallery shows (".png", ...), lower case.
const QStringList &GalleryExtensions();
// True when the lower-cased extension of fileName is one the gallery shows.
bool IsGalleryPicture(const QString &fileName);
// The open dialog's filter in the program's "description|patterns" notation.
QString GalleryOpenFilter();

// The folder for the user's data: ORVANEL_DATA_DIR when set, else the application data
// location; with a trailing "/" (empty when there is none).
QString GalleryDataFolder();

class GalleryFolders {
public:
  // Removes a file; true on success. Replaceable so that tests can refuse like a read-only
  // folder would, which permissions cannot do for root.
  using FileRemover = std::function<bool(const QString &path)>;

  enum class Removal { Deleted, Hidden, Failed };

  GalleryFolders(QString programFolder, QString dataFolder, FileRemover remover = {});

  const QString &ProgramFolder() const { return programFolder_; }
  const QString &DataFolder() const { return dataFolder_; }
  void SetFileRemover(FileRemover remover);

  // The category's folder with a trailing "/". The user's category is created first: in the
  // program folder when it can be made and written there, else in the data folder.
  QString CategoryFolder(GalleryCategory category) const;

  // Every entry of folder that is not a folder itself, by name, without hidden pictures.
  QStringList List(const QString &folder) const;

  // Deletes path from the disk, or hides it when it cannot be deleted.
  Removal Remove(const QString &path);

  QString HiddenListPath() const;
  QStringList HiddenPictures() const;

private:
  bool Hide(const QString &path);

  QString programFolder_;
  QString dataFolder_;
  FileRemover remover_;
};

// Copies source into folder as a number of at least two digits followed by source's own
// extension, starting at firstNumber and taking the next number while a name is taken. The
// target is created exclusively, so nothing is ever overwritten, not even a file made
// meanwhile. A source with a shown extension must load as a picture first. Returns the new
// file, or empty with *error saying why.
QString AddNumberedPicture(const QString &source, const QString &folder, int firstNumber,
                           QString *error = nullptr);

} // namespace orv
