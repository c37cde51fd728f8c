#pragma once
// The dialogs that manage patch files: save, save before a new patch, and load.
// They list, check and delete names in the patches directory; saving, loading
// and starting a new patch are asked of their callback.
#include "engine/Button.h"
#include "engine/ScrollView.h"
#include "engine/TextField.h"
#include "ui/ModalPanel.h"

#include <string>

namespace ZunoCtrl {

class LoadSavePanelBaseCallback {
public:
    virtual ~LoadSavePanelBaseCallback() = default;
    virtual void OnLoadPatch(std::string name) = 0;
    virtual void OnSavePatch(std::string name, bool newAfterSave) = 0;
    virtual void OnDiscardPatch() = 0;
    // The patch last saved or loaded; empty for a new patch.
    virtual std::string GetCurrentPatchName() = 0;
};

class LoadSavePanelBase : public ModalPanel {
public:
    // Button tags.
    static constexpr int LoadTag = 10;
    static constexpr int SaveTag = 11;
    static constexpr int DeleteTag = 12;
    static constexpr int DiscardTag = -12;

    // Buttons stand with their top edge at this height in the pop-up.
    static constexpr float ButtonTop = 55.0f;

    // Status texts.
    static const char* const FileExistsText;
    static const char* const InsertNameText;
    static const char* const InvalidNameText;
    static const char* const NameTakenText;

    zeng::Node* CreatePanel() override;
    void SetCallback(LoadSavePanelBaseCallback* callback) override;

    virtual void CreateMain() = 0;
    virtual void CreateControlButton() = 0;
    virtual void SetAdditionalButtonsPos() {}
    virtual void OnTouchBegan(int tag) = 0;
    virtual void OnTouchEnded(int tag) = 0;
    virtual void SetCurrentPatchName(std::string name) { (void)name; }
    virtual zeng::Widget* GetMainControl() = 0;

    // Listener of every button and list row.
    void OnTouchEvent(zeng::Ref* sender, zeng::Widget::TouchEventType type);

    zeng::Layout* GetDialogPopup() const { return dialogPopup; }
    zeng::Button* GetControlButton() const { return controlButton; }
    zeng::Button* GetDiscardButton() const { return discardButton; }
    zeng::Button* GetDeleteButton() const { return deleteButton; }
    LoadSavePanelBaseCallback* GetCallback() const { return panelCallback; }

protected:
    // A pop-up with the picture as a nine-slice background and the given size.
    zeng::Layout* CreatePopup(const std::string& picture, const zeng::Size& size, const zeng::Rect& borders);
    // A button with the pictures, the size and the tag, added to the pop-up.
    zeng::Button* CreateButton(const std::string& normal, const std::string& pressed, const zeng::Size& size,
                               int tag);
    // Puts the control button's right edge on the main control's right edge.
    void PlaceControlButton();
    zeng::Widget::TouchCallback TouchListener();

    LoadSavePanelBaseCallback* panelCallback = nullptr;
    zeng::Layout* dialogPopup = nullptr;
    zeng::Button* controlButton = nullptr;
    zeng::Button* discardButton = nullptr;
    zeng::Button* deleteButton = nullptr;
    zeng::Widget* mainControl = nullptr;
};

class SavePanel : public LoadSavePanelBase {
public:
    static constexpr int MaxNameLength = 25;

    static SavePanel* create();

    void CreateMain() override;
    void CreateControlButton() override;
    void OnTouchBegan(int tag) override;
    void OnTouchEnded(int tag) override;
    void SetCurrentPatchName(std::string name) override;
    zeng::Widget* GetMainControl() override { return mainControl; }

    void TextFieldEventCallback(zeng::Ref* sender, zeng::TextField::EventType event);
    // Shows whether the name exists (Overwrite) or not (Save), or that it
    // cannot be used as a patch name.
    void CheckFileExists(std::string name);

    zeng::TextField* GetNameField() const { return nameField; }
    std::string GetStatusText() const;
    bool IsOverwriting() const { return overwriting; }

protected:
    // The name in the field when it can be saved; shows why not otherwise.
    bool CheckNameForSaving(std::string& name);

    zeng::TextField* nameField = nullptr;
    bool overwriting = false;
};

class SaveAfterNewPanel : public SavePanel {
public:
    static SaveAfterNewPanel* create();

    void CreateControlButton() override;
    void SetAdditionalButtonsPos() override;
    void OnTouchEnded(int tag) override;
};

class LoadPanel : public LoadSavePanelBase {
public:
    static LoadPanel* create();

    void CreateMain() override;
    void CreateControlButton() override;
    void SetAdditionalButtonsPos() override;
    void OnTouchBegan(int tag) override;
    void OnTouchEnded(int tag) override;
    zeng::Widget* GetMainControl() override { return filesList; }

    // Lists the patch files of the patches directory, one row each.
    void InitFilesListView();
    // Gives the selected row, and only it, the highlight background.
    void HighLightCurrentItem();

    zeng::ListView* GetFilesList() const { return filesList; }
    // Text of the selected row; empty when none is selected.
    std::string GetSelectedName() const;

protected:
    zeng::ListView* filesList = nullptr;
};

} // namespace ZunoCtrl
