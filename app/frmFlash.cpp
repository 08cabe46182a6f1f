#include "frmFlash.h"

#include "Cp936.h"
#include "ui_frmFlash.h"
#include "unGlobal.h"

TFlash* Flash = nullptr;

TFlash::TFlash(TComponent* owner) : TForm(owner), ui_(std::make_unique<Ui::Flash>())
{
    ui_->setupUi(this);
    Image1 = ui_->Image1;
    lbView = ui_->lbView;
    Label1 = ui_->Label1;
    Image2 = ui_->Image2;
    const int storedRightEdge = Label1->geometry().right() + 1; // before the label sizes itself
    ApplyFormProperties();
    KeepNameInsidePicture(qRound(storedRightEdge / LayoutRatio()));
    DoCreate([this] { FormCreate(this); });
}

TFlash::~TFlash() = default;

void TFlash::KeepNameInsidePicture(int storedRightEdge)
{
    // The name label sizes itself to its caption, which is wider than the box stored for it; the name
    // and the icon beside it move left together, so that the name ends where its stored box did.
    const int overflow = Label1->geometry().right() + 1 - storedRightEdge;
    if (overflow > 0) {
        Label1->move(Label1->x() - overflow, Label1->y());
        Image2->move(Image2->x() - overflow, Image2->y());
    }
}

void TFlash::FormCreate(TObject*)
{
    SetLabelCaption(lbView, Cp936::ToUnicode(ConnectStatus));
}
