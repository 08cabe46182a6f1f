#pragma once

#include "Component.h"
#include "NoWindowsMacros.h"

#include <QAbstractButton>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <string>

// The dialog navigation message: with both parameters 0 it moves the focus to the next control.
constexpr unsigned WM_NEXTDLGCTL = 40;

class QLabel;

// Sets a label's caption and sizes the label to it, as every label of the layouts does; a
// right-aligned label keeps its right edge, any other its left edge.
void SetLabelCaption(QLabel* label, const QString& caption);

// A window built from its stored layout. Forms are owned through TComponent, never by a Qt parent.
class TForm : public QWidget, public TComponent {
    Q_OBJECT

public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // Makes the window visible, in front of the others. The first time, a window whose layout says
    // so (poScreenCenter) is centred on the screen as a whole frame, and it is never moved again.
    void Show();
    // Paints the window at once, without the message loop.
    void Refresh();
    // Closes the window; closing the main window ends the message loop.
    void Close();
    // Handles a window message at once. Only the dialog navigation message is known: with wParam 0
    // the focus moves to the next control in tab order that can take it, otherwise to the previous.
    void Perform(unsigned message, unsigned long wParam, long lParam);

    // With key preview on (the layout's "KeyPreview"), every typed character reaches this handler
    // before the focused control, which still gets it afterwards; Enter on a focused button presses
    // the button and does not come here. A handler that sets the key to 0 consumes it.
    std::function<void(TObject* Sender, char& key)> OnKeyPress;

    // The margins of the frame around the window as it was placed; none where nothing frames it.
    QMargins PlacedFrameMargins() const { return frameMargins_; }
    // How much smaller than laid out the form's positions and sizes are, so that a form that is not
    // scaled keeps the screen's pixels: the screen's device pixel ratio for such a form, otherwise 1.
    qreal LayoutRatio() const { return layoutRatio_; }

protected:
    // Applies the window settings that a Designer file keeps as dynamic properties of its top widget:
    // "BorderStyle" (bsNone: no frame; bsDialog: fixed frame with a close box only), "Position"
    // (poScreenCenter) and "Scaled" (false: positions, sizes and fonts stay in the screen's pixels at
    // any density, as laid out), and of its controls "FontName" and "FontHeight" (a negative height is
    // in pixels). Labels without a picture are sized to their captions, and password
    // boxes take a face whose mask character reads clearly. Called once the layout's widgets exist.
    void ApplyFormProperties();
    // Reads the form's non-visual components, connects its data grids to their data sources, lets the
    // form bind its members and handlers, and then tells the components the layout has been loaded.
    // Data grids that are hidden leave the window until they are shown.
    void ReadComponents(const QString& resource, const std::function<void()>& bind);

    // Runs the creation handler; an error leaving it is shown in the standard error box, the rest of
    // the handler is skipped and the window still opens.
    void DoCreate(const std::function<void()>& handler);
    // Connects a button's click to a handler; an error leaving it is shown and the program goes on.
    template <typename Form> void BindClick(QAbstractButton* button, void (Form::*handler)(TObject*))
    {
        auto* form = static_cast<Form*>(this);
        connect(button, &QAbstractButton::clicked, this, [form, handler] { form->RunHandler(form, handler); });
    }
    template <typename Form> void RunHandler(Form* form, void (Form::*handler)(TObject*))
    {
        RunEventHandler([form, handler] { (form->*handler)(form); });
    }

    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void RunEventHandler(const std::function<void()>& handler);
    // Turns the layout's pixels into the screen's device pixels, for a form that is not scaled.
    void KeepLayoutPixels();

    bool centerOnScreen_ = false;
    bool placed_ = false;
    QMargins frameMargins_;
    qreal layoutRatio_ = 1.0;
};

// Gives assistive technology the roles of the program's windows: a form is a window, or a dialog where
// its layout says so ("AccessibleRole" dialog); a message box is an alert. Once for the process; the
// windows call it as they are made.
void InstallWindowRoles();

// A container of non-visual components read from a stored layout; it has no window.
class TDataModule : public TComponent {
public:
    using TComponent::TComponent;
};
