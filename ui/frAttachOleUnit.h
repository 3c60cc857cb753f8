// The embedded document viewer. Documents cannot be embedded live here, so
// the viewer shows a tile with the document's type icon and its name,
// fitted by the attachment's fit mode, and a link that opens the document
// in the program associated with its type. A saved object (".OLE") has no
// such program: its tile says that it cannot be shown.
#pragma once

#include <QIcon>
#include <QLabel>
#include <functional>

#include "AttachTempFile.h"
#include "frTextWithAttachesUnit.h"

namespace mirvex::ui {

// The tile that stands for the document; draws its icon, name and note
// centred in whatever size it is given.
class TOleTile : public QWidget {
public:
    explicit TOleTile(QWidget* parent);
    void SetContent(const QIcon& icon, const QString& name, const QString& note);
    // The size the tile takes by itself.
    QSize NaturalSize() const;
    const QString& Name() const { return m_name; }
    const QString& Note() const { return m_note; }
    static constexpr int kIconSize = 32;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon m_icon;
    QString m_name, m_note;
};

class TfrAttachOLE : public TfrCoveredView {
public:
    explicit TfrAttachOLE(QWidget* parent);
    ~TfrAttachOLE() override;

    TOleTile* ocMain = nullptr;
    QLabel* lbOpen = nullptr;  // "Открыть"; absent for saved objects and programs
    bool Loaded() const { return m_loaded; }
    // Saved objects of the embedding container (".OLE" in any case).
    bool IsSavedObject() const { return m_savedObject; }
    // Whether the document may be handed to another program: not a saved
    // object, and nothing the desktop would run (programs, scripts,
    // launchers, Java archives).
    bool CanOpen() const { return m_openable; }
    QSize NaturalSize() const { return m_natural; }

    void Load(TAttach& attach);
    void Arrange();
    // Writes the document to a temporary file (kept while the viewer lives)
    // and hands it to its associated program; false when it may not be
    // opened or that fails.
    bool OpenDocument();

    // Test seam: replaces handing a file to its associated program.
    static void SetOpenHook(std::function<bool(const QString& path)> hook);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceLink();

    TAttach* m_attach = nullptr;
    TAttachTempFile m_file;
    QSize m_natural;
    bool m_loaded = false;
    bool m_savedObject = false;
    bool m_openable = false;
};

}  // namespace mirvex::ui
