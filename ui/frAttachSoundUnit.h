// The sound viewer: the attachment played through a temporary file, with
// the media control bar in a group box below the text, or no box at all
// when it plays at once without one.
#pragma once

#include <QGroupBox>

#include "AttachTempFile.h"
#include "MultiMediaFrame.h"
#include "frTextWithAttachesUnit.h"

namespace mirvex::ui {

class TfrAttachSound : public TfrAttachView {
public:
    explicit TfrAttachSound(QWidget* parent);
    ~TfrAttachSound() override;

    static constexpr int kControlGroupHeight = 72;

    QGroupBox* gbControl = nullptr;  // "Управление"
    TfrMultiMedia* Bar = nullptr;
    // Where the sound was written; empty when it could not be.
    const std::string& TempFilePath() const { return m_file.Path(); }

    void Load(TAttach& attach);
    void Arrange() {}

private:
    void PlayState(bool playing);
    void StartPlaying();

    TAttachTempFile m_file;
    TAttach* m_attach = nullptr;
};

}  // namespace mirvex::ui
