/*
 * Builds the pop-up dialogs that save and load patches and turns taps into calls on panelCallback.
 * CreatePanel fixes the order: CreateMain makes the pop-up and its main control,
 * CreateControlButton adds the buttons, and these are then placed by the main control's edges.
 * Taps pass through OnTouchEvent, which ignores them once the panel is closing and hands the
 * sender's tag to the subclass. The save dialogs look the name up on disk as it changes and once
 * more when it is saved; the load dialog keeps its rows in step with the files it deletes.
 */
#include "ui/LoadSavePanel.h"

#include "engine/Renderer.h"
#include "patch/PatchesDirectory.h"
#include "ui/Colors.h"
#include "ui/ControlWithBackground.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace ZunoCtrl {

namespace {

const zeng::Size SavePopupSize(453.6f, 300.0f);
const zeng::Size LoadPopupSize(364.2f, 300.0f);
const zeng::Size SaveButtonSize(64.4f, 35.0f);
const zeng::Size WideButtonSize(96.25f, 35.0f);

// Left, top, right and bottom borders of the pop-up pictures, in pixels.
const zeng::Rect SavePopupBorders(15.0f, 13.0f, 23.0f, 25.0f);
// The Rect serves as four border widths here: its size holds the right and bottom borders, not an
// extent. CreatePopup turns them into the centre rectangle.
const zeng::Rect LoadPopupBorders(14.0f, 13.0f, 22.0f, 24.0f);

// Positions and sizes inside a pop-up are shares of its own size, multiplied as doubles and
// rounded once: 0.817 of 453.6 gives about 370.6.
float Fraction(double fraction, float length)
{
    return float(fraction * double(length));
}

// A row of the load list. The list may hold thousands; a row outside the list's
// view is skipped whole, from the first frame on, before its name is ever drawn.
// The row clips its drawing to itself, so its rectangle bounds what it draws.
class FileRow : public TextWithBackground {
public:
    static FileRow* create() { return zeng::createAutoreleased<FileRow>(); }

    void visit(zeng::Renderer* renderer, const zeng::AffineTransform& parentTransform) override
    {
        // The rectangle is in the row's own coordinates, so the row's transform is applied before
        // the parent's. Skipping is right only while the row clips its drawing, which
        // InitFilesListView turns on.
        const zeng::Size& s = getContentSize();
        if (isVisible() &&
            renderer->cullSubtree(parentTransform * getNodeToParentTransform(), zeng::Rect(0, 0, s.width, s.height)))
            return;
        TextWithBackground::visit(renderer, parentTransform);
    }
};

} // namespace

const char* const LoadSavePanelBase::FileExistsText = "This file already exists";
const char* const LoadSavePanelBase::InsertNameText = "Please insert patch name";
const char* const LoadSavePanelBase::InvalidNameText = "Invalid patch name";
const char* const LoadSavePanelBase::NameTakenText = "This name is taken by a non-patch file";

// --- LoadSavePanelBase -------------------------------------------------------

zeng::Node* LoadSavePanelBase::CreatePanel()
{
    // Only some subclasses make these buttons; SetAdditionalButtonsPos takes null to mean that
    // there is none to place.
    discardButton = nullptr;
    deleteButton = nullptr;

    // The main part comes first because CreateButton adds each button to dialogPopup, and because
    // the buttons are placed by the main control's position and size.
    CreateMain();
    CreateControlButton();
    if (!dialogPopup)
        return nullptr;

    if (controlButton) {
        // Only the control button gets its listener here. A subclass that makes further buttons
        // connects them itself in CreateControlButton.
        controlButton->addTouchEventListener(TouchListener());
        controlButton->ignoreContentAdaptWithSize(false);
        controlButton->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
        PlaceControlButton();
    }
    SetAdditionalButtonsPos();

    addChild(dialogPopup, 0, PopupTag);
    return dialogPopup;
}

// Null detaches the callback. Otherwise its current patch name is taken over at once, unless it is
// empty. SavePanel can show that name only when its field exists, so this belongs after
// CreatePanel.
void LoadSavePanelBase::SetCallback(LoadSavePanelBaseCallback* callback)
{
    panelCallback = callback;
    if (!panelCallback)
        return;
    std::string name = panelCallback->GetCurrentPatchName();
    if (!name.empty())
        SetCurrentPatchName(name);
}

void LoadSavePanelBase::OnTouchEvent(zeng::Ref* sender, zeng::Widget::TouchEventType type)
{
    // Once closing, the buttons still shrink on screen: a late tap on one must
    // not act after the dialog was dismissed.
    if (closing)
        return;
    // The tag alone tells the subclass which control was touched. Touch types other than BEGAN and
    // ENDED are dropped, so nothing happens while a finger moves.
    auto* node = dynamic_cast<zeng::Node*>(sender);
    int tag = node ? node->getTag() : zeng::Node::INVALID_TAG;
    if (type == zeng::Widget::TouchEventType::BEGAN)
        OnTouchBegan(tag);
    else if (type == zeng::Widget::TouchEventType::ENDED)
        OnTouchEnded(tag);
}

zeng::Layout* LoadSavePanelBase::CreatePopup(const std::string& picture, const zeng::Size& size,
                                             const zeng::Rect& borders)
{
    zeng::Layout* popup = zeng::Layout::create();
    if (!popup)
        return nullptr;
    popup->setBackgroundImage(picture);
    popup->setBackgroundImageScale9Enabled(true);
    zeng::Size pictureSize = popup->getBackgroundImageTextureSize();
    // The centre is what the borders leave over: a picture of 100 by 100 with SavePopupBorders
    // leaves 100 - 15 - 23 = 62 by 100 - 13 - 25 = 62. When nothing is left, as with a picture of
    // size 0, the insets are not set.
    float centreW = pictureSize.width - borders.origin.x - borders.size.width;
    float centreH = pictureSize.height - borders.origin.y - borders.size.height;
    if (centreW > 0.0f && centreH > 0.0f)
        popup->setBackgroundImageCapInsets(zeng::Rect(borders.origin.x, borders.origin.y, centreW, centreH));
    popup->setAnchorPoint(zeng::Vec2::ANCHOR_MIDDLE);
    popup->setContentSize(size);
    return popup;
}

// The button joins the pop-up if there is one, but has no listener and no position yet; both are
// up to the caller. Null is returned when it cannot be made.
zeng::Button* LoadSavePanelBase::CreateButton(const std::string& normal, const std::string& pressed,
                                              const zeng::Size& size, int tag)
{
    zeng::Button* button = zeng::Button::create(normal, pressed);
    if (!button)
        return nullptr;
    button->setTouchEnabled(true);
    button->ignoreContentAdaptWithSize(false);
    button->setContentSize(size);
    button->setTag(tag);
    if (dialogPopup)
        dialogPopup->addChild(button);
    return button;
}

void LoadSavePanelBase::PlaceControlButton()
{
    zeng::Widget* main = GetMainControl();
    if (!controlButton || !main)
        return;
    // Lines up the right edges of button and main control, both anchored at their top left. In the
    // save dialog the field ends at 38.1 + 370.6 = 408.7, so a button 64.4 wide starts at 344.3.
    // The result depends on the button's width, so this must run again after each change of size.
    controlButton->setPosition(zeng::Vec2(main->getPositionX() + main->getContentSize().width -
                                              controlButton->getContentSize().width,
                                          ButtonTop));
}

zeng::Widget::TouchCallback LoadSavePanelBase::TouchListener()
{
    // The listener holds a plain `this`, so it must not be called once the panel is gone. The
    // controls it is given to sit in the panel's own pop-up.
    return [this](zeng::Ref* sender, zeng::Widget::TouchEventType type) { OnTouchEvent(sender, type); };
}

// --- SavePanel ---------------------------------------------------------------

SavePanel* SavePanel::create()
{
    return zeng::createAutoreleased<SavePanel>();
}

void SavePanel::CreateMain()
{
    // Each failed creation ends the set-up early. The members not yet set are tested for null
    // where the other methods use them.
    dialogPopup = CreatePopup("SavePopup.png", SavePopupSize, SavePopupBorders);
    if (!dialogPopup)
        return;
    const float w = SavePopupSize.width;
    const float h = SavePopupSize.height;
    Colors* colors = Colors::Instance();

    zeng::TextField* field = zeng::TextField::create();
    if (!field)
        return;
    dialogPopup->addChild(field);
    field->ignoreContentAdaptWithSize(false);
    field->setPlaceHolder("Insert patch name");
    field->setContentSize(zeng::Size(Fraction(0.817, w), Fraction(0.198, h)));
    field->setPosition(zeng::Vec2(Fraction(0.084, w), Fraction(0.603, h)));
    field->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    field->setTextVerticalAlignment(zeng::TextVAlignment::Center);
    field->setTextHorizontalAlignment(zeng::TextHAlignment::Center);
    field->setFontName(colors->GetFontPath(FONT_DIALOG_INPUT));
    field->setFontSize(float(colors->GetFontSize(FONT_DIALOG_INPUT)));
    field->setTouchEnabled(true);
    field->setTextColor(zeng::Color4B(0, 0, 0, 255));
    field->addEventListener(
        [this](zeng::Ref* sender, zeng::TextField::EventType event) { TextFieldEventCallback(sender, event); });
    field->setMaxLengthEnabled(true);
    field->setMaxLength(MaxNameLength);
    nameField = field;
    mainControl = field;

    zeng::Label* status = zeng::Label::create("", colors->GetFontPath(FONT_PANEL_TITLE),
                                              float(colors->GetFontSize(FONT_DIALOG_INPUT)));
    if (!status)
        return;
    dialogPopup->addChild(status);
    status->ignoreContentAdaptWithSize(false);
    status->setTextHorizontalAlignment(zeng::TextHAlignment::Center);
    status->setTextVerticalAlignment(zeng::TextVAlignment::Center);
    status->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    status->setContentSize(field->getContentSize());
    // The status line takes the field's size and starts at its lower edge: the field's top is at
    // 180.9 and its height 59.4, so the line's top is at 121.5.
    status->setPosition(
        zeng::Vec2(field->getPositionX(), field->getPositionY() - field->getContentSize().height));
    status->setTextColor(zeng::Color4B(255, 0, 0, 255));
    messageLabel = status;
}

void SavePanel::CreateControlButton()
{
    controlButton = CreateButton("btnSaveDefault.png", "btnSaveHover.png", SaveButtonSize, SaveTag);
}

void SavePanel::OnTouchBegan(int)
{
}

// A refused name leaves the dialog open with the reason on the status line, so the user can
// correct it. An accepted one is reported before the dialog closes.
void SavePanel::OnTouchEnded(int tag)
{
    if (tag != SaveTag)
        return;
    std::string name;
    if (!CheckNameForSaving(name))
        return;
    if (panelCallback)
        panelCallback->OnSavePatch(name, false);
    Close();
}

void SavePanel::SetCurrentPatchName(std::string name)
{
    if (nameField) {
        // The length limit is for typing: a patch loaded under a longer name keeps
        // it whole, so saving it again overwrites that patch.
        const size_t room = std::min<size_t>(name.size(), size_t(std::numeric_limits<int>::max()));
        // The limit is raised before the text is set, so that the field has room for it. UTF-8
        // never has more characters than bytes, so the byte count is enough; the limit is then
        // narrowed to the length the field reports, which leaves no room to type more.
        nameField->setMaxLength(std::max(MaxNameLength, int(room)));
        nameField->setString(name);
        nameField->setMaxLength(std::max(MaxNameLength, int(nameField->getStringLength())));
    }
    // Checks what the field now holds, not what was passed in, since that is the text a save would
    // use.
    CheckFileExists(nameField ? nameField->getString() : name);
}

void SavePanel::TextFieldEventCallback(zeng::Ref* sender, zeng::TextField::EventType event)
{
    // Other events leave the text as it was and need no lookup on disk. If the usual limit were 20
    // and a loaded name had 25 characters, deleting them one by one would lower the limit to 24,
    // 23 and so on, and stop at 20.
    if (event != zeng::TextField::EventType::INSERT_TEXT && event != zeng::TextField::EventType::DELETE_BACKWARD)
        return;
    auto* field = dynamic_cast<zeng::TextField*>(sender);
    if (!field)
        return;
    // A longer name given by SetCurrentPatchName may be shortened, but typing never
    // makes the text longer than it was or than the limit.
    if (event == zeng::TextField::EventType::DELETE_BACKWARD && field->getMaxLength() > MaxNameLength)
        field->setMaxLength(std::max(MaxNameLength, int(field->getStringLength())));
    CheckFileExists(field->getString());
}

void SavePanel::CheckFileExists(std::string name)
{
    std::string status;
    // Cleared first, so that only an existing patch sets it again. An empty name gets no message
    // and the plain save button; it is refused when the button is tapped.
    overwriting = false;
    if (!name.empty()) {
        // A name that is not a plain file name is never looked up on disk; one that
        // belongs to something other than a patch file (a directory, a link) is
        // neither offered for overwriting nor saved to.
        if (!IsValidPatchName(name))
            status = InvalidNameText;
        else {
            switch (GetPatchFileState(name)) {
            case PatchFileState::Free:
                break;
            case PatchFileState::Patch:
                status = FileExistsText;
                overwriting = true;
                break;
            case PatchFileState::Taken:
                status = NameTakenText;
                break;
            }
        }
    }
    if (messageLabel)
        messageLabel->setString(status);
    if (controlButton) {
        if (overwriting) {
            controlButton->loadTextures("overwriteDefault.png", "overwriteHover.png");
            controlButton->setContentSize(WideButtonSize);
        } else {
            controlButton->loadTextures("btnSaveDefault.png", "btnSaveHover.png");
            controlButton->setContentSize(SaveButtonSize);
        }
        // The two button sizes differ in width, 64.4 against 96.25. Without placing it again the
        // wider button would reach 31.85 past the field's right edge.
        PlaceControlButton();
    }
}

std::string SavePanel::GetStatusText() const
{
    return messageLabel ? messageLabel->getString() : std::string();
}

// Decides at the moment of the tap, since the directory may have changed after the last keystroke.
// An existing patch is no reason to refuse: the button already offers to overwrite it. The order
// matters, as a name reaches GetPatchFileState only after it has passed IsValidPatchName. `name`
// is filled in even when false is returned.
bool SavePanel::CheckNameForSaving(std::string& name)
{
    name = nameField ? nameField->getString() : std::string();
    const char* refusal = nullptr;
    if (name.empty())
        refusal = InsertNameText;
    else if (!IsValidPatchName(name))
        refusal = InvalidNameText;
    else if (GetPatchFileState(name) == PatchFileState::Taken)
        refusal = NameTakenText;
    if (!refusal)
        return true;
    if (messageLabel)
        messageLabel->setString(refusal);
    return false;
}

// --- SaveAfterNewPanel -------------------------------------------------------

SaveAfterNewPanel* SaveAfterNewPanel::create()
{
    return zeng::createAutoreleased<SaveAfterNewPanel>();
}

void SaveAfterNewPanel::CreateControlButton()
{
    // The base class makes the save button, which CreatePanel connects and places; the discard
    // button is connected here.
    SavePanel::CreateControlButton();
    discardButton = CreateButton("discardDefault.png", "discardHover.png", WideButtonSize, DiscardTag);
    if (discardButton)
        discardButton->addTouchEventListener(TouchListener());
}

void SaveAfterNewPanel::SetAdditionalButtonsPos()
{
    zeng::Widget* main = GetMainControl();
    if (!discardButton || !main)
        return;
    discardButton->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    // The discard button starts at the field's left edge and ends at 38.1 + 96.25 = 134.35. The
    // overwrite button starts at about 312.4, so the two do not meet.
    discardButton->setPosition(zeng::Vec2(main->getPositionX(), ButtonTop));
}

void SaveAfterNewPanel::OnTouchEnded(int tag)
{
    // Discarding needs no name, so it comes before the name check and works with an empty or
    // invalid field.
    if (tag == DiscardTag) {
        if (panelCallback)
            panelCallback->OnDiscardPatch();
        Close();
        return;
    }
    if (tag != SaveTag)
        return;
    std::string name;
    if (!CheckNameForSaving(name))
        return;
    // Passes true where SavePanel passes false, which lets the callback tell a save made from this
    // dialog from a plain one.
    if (panelCallback)
        panelCallback->OnSavePatch(name, true);
    Close();
}

// --- LoadPanel ---------------------------------------------------------------

LoadPanel* LoadPanel::create()
{
    return zeng::createAutoreleased<LoadPanel>();
}

void LoadPanel::CreateMain()
{
    dialogPopup = CreatePopup("loadPopup.png", LoadPopupSize, LoadPopupBorders);
    if (!dialogPopup)
        return;
    const float w = LoadPopupSize.width;
    const float h = LoadPopupSize.height;

    zeng::ListView* list = zeng::ListView::create();
    if (!list)
        return;
    dialogPopup->addChild(list);
    list->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    list->setContentSize(zeng::Size(Fraction(0.788, w), Fraction(0.385, h)));
    list->setPosition(zeng::Vec2(Fraction(0.086, w), Fraction(0.689, h)));
    filesList = list;
    mainControl = list;
    // Needs filesList set and the list's size known, because the row width is taken from it: 0.788
    // of 364.2 is about 287, less 6 gives rows of about 281.
    InitFilesListView();
    list->setDirection(zeng::ScrollView::Direction::VERTICAL);
    list->setGravity(zeng::ListView::Gravity::CENTER_HORIZONTAL);
    list->setBackgroundColorType(zeng::Layout::BackgroundColorType::NONE);
    // A row picked on the list (and not scrolled) shows the highlight too.
    list->addEventListener([this](zeng::Ref*, zeng::ListView::EventType) { HighLightCurrentItem(); });
}

void LoadPanel::CreateControlButton()
{
    controlButton = CreateButton("btnLoadDefault.png", "btnLoadHover.png", WideButtonSize, LoadTag);
    deleteButton = CreateButton("deleteFileDefault.png", "deleteFileHover.png", WideButtonSize, DeleteTag);
    if (deleteButton)
        deleteButton->addTouchEventListener(TouchListener());
}

void LoadPanel::SetAdditionalButtonsPos()
{
    zeng::Widget* main = GetMainControl();
    if (!deleteButton || !main)
        return;
    deleteButton->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    deleteButton->setPosition(zeng::Vec2(main->getPositionX(), ButtonTop));
}

void LoadPanel::InitFilesListView()
{
    if (!filesList)
        return;
    // Old rows go first, so that calling this again rebuilds the list instead of adding each name
    // twice.
    filesList->removeAllItems();

    // Only patch files are offered: no links (loading one would read outside the
    // directory), nothing that is not a regular file, and no file whose name could
    // not have been typed as a patch name.
    std::vector<std::string> names;
    ListPatchNames(names);

    Colors* colors = Colors::Instance();
    const std::string font = colors->GetFontPath(FONT_ITEM_NAME);
    const int fontSize = colors->GetFontSize(FONT_DIALOG_INPUT);
    const float rowWidth = filesList->getContentSize().width - 6.0f;
    // Rows report to the same OnTouchEvent as the buttons. A tag that is neither LoadTag nor
    // DeleteTag ends in OnTouchEnded with a refresh of the highlight.
    const zeng::Widget::TouchCallback listener = TouchListener();
    std::vector<zeng::Widget*> rows;
    rows.reserve(names.size());
    for (const std::string& name : names) {
        FileRow* row = FileRow::create();
        if (!row)
            continue;
        row->InitWithContent(0, zeng::Rect(0.0f, 0.0f, rowWidth, 35.0f), name, font, fontSize);
        row->SetAlignement(zeng::TextHAlignment::Center, zeng::TextVAlignment::Center);
        row->SetTextColor(zeng::Color3B::BLACK);
        row->AddTouchCallback(listener);
        row->setClippingEnabled(true);
        rows.push_back(row);
    }
    // All rows at once: one layout for the whole list.
    filesList->pushBackCustomItems(rows);
    HighLightCurrentItem();
}

void LoadPanel::HighLightCurrentItem()
{
    if (!filesList)
        return;
    // Clears all rows instead of remembering the last one lit, so the result is right after rows
    // were removed or replaced. An index of -1 or one past the end leaves no row highlighted.
    const std::vector<zeng::Widget*> rows = filesList->getItems();
    for (zeng::Widget* row : rows) {
        if (auto* layout = dynamic_cast<zeng::Layout*>(row))
            layout->setBackgroundColorType(zeng::Layout::BackgroundColorType::NONE);
    }
    int selected = filesList->getCurSelectedIndex();
    if (selected >= 0 && size_t(selected) < rows.size()) {
        if (auto* layout = dynamic_cast<zeng::Layout*>(rows[size_t(selected)]))
            layout->setBackgroundColor(Colors::Instance()->GetUIColor(UI_HIGHLIGHT));
    }
}

std::string LoadPanel::GetSelectedName() const
{
    if (!filesList)
        return std::string();
    int selected = filesList->getCurSelectedIndex();
    if (selected < 0 || size_t(selected) >= filesList->getItemCount())
        return std::string();
    // The name is read from the row itself, because a row that could not be created is left out
    // and positions may then differ from those in the list of names. An empty result means that
    // nothing is selected.
    auto* row = dynamic_cast<TextWithBackground*>(filesList->getItem(selected));
    return row ? row->GetText() : std::string();
}

void LoadPanel::OnTouchBegan(int)
{
}

void LoadPanel::OnTouchEnded(int tag)
{
    // The dialog closes even when no row is selected; the callback is then not called.
    if (tag == LoadTag) {
        std::string name = GetSelectedName();
        if (!name.empty() && panelCallback)
            panelCallback->OnLoadPatch(name);
        Close();
        return;
    }
    if (tag == DeleteTag) {
        // The index is taken before the file is deleted, and the same index is used to remove the
        // row.
        const int selected = filesList->getCurSelectedIndex();
        std::string name = GetSelectedName();
        if (name.empty())
            return;
        // Success is judged by looking at the directory afterwards, so the row of a patch that was
        // already gone is removed too.
        DeletePatchFile(name);
        // The row goes when the patch is gone; a file that could not be deleted
        // keeps its row, still selected, so the list shows what the directory holds.
        if (GetPatchFileState(name) == PatchFileState::Patch)
            return;
        filesList->removeItem(selected);
        // After a removal the same index would stand for the next row: with A, B and C and B
        // removed, index 1 is C. Clearing it keeps a second tap on delete from deleting C.
        filesList->setCurSelectedIndex(-1);
        HighLightCurrentItem();
        // With no rows left there is nothing to load or delete, so the dialog closes by itself.
        if (filesList->getItemCount() == 0)
            Close();
        return;
    }
    HighLightCurrentItem();
}

} // namespace ZunoCtrl
