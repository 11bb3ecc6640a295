#pragma once

#include <QComboBox>

namespace quarnel
{

/// A drop-down that assistive tools know by its label, with the chosen item as its value. The toolkit's own combo
/// box is named by its current item on this desktop, so a screen reader would announce "Under 3%" with nothing
/// saying what it chooses. The accessible name is set by the owner (a form row gives its title); assistive tools read
/// it followed by the choice ("Judge activity by, Last Git activity"), the choices as its list, and a choice made
/// with the arrows is announced.
class LabelledPicker : public QComboBox
{
    Q_OBJECT

public:
    explicit LabelledPicker(QWidget *parent = nullptr);
};

} // namespace quarnel
