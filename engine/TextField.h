#pragma once
// Single-line editable text. A tap on the field (released on it) asks for the
// input method; the attachment happens in the field's next per-frame update
// (or at once through `update(0)`). While attached, typed text arrives through
// the director (`dispatchTextInput`, `dispatchDeleteBackward`); Return or a
// touch that begins elsewhere detaches. The listener hears the four events.
#include "engine/Widget.h"

namespace zeng {

class TextField : public Widget {
public:
    enum class EventType { ATTACH_WITH_IME, DETACH_WITH_IME, INSERT_TEXT, DELETE_BACKWARD };
    using EventCallback = std::function<void(Ref* sender, EventType type)>;

    static TextField* create();
    static TextField* create(const std::string& placeholder, const std::string& fontFile, float fontSize);
    bool init() override;
    ~TextField() override;

    void setPlaceHolder(const std::string& text) {
        _placeholder = text;
        adaptSize();
        markDirty();
    }
    const std::string& getPlaceHolder() const { return _placeholder; }
    void setPlaceHolderColor(const Color4B& color) {
        _placeholderColor = color;
        markDirty();
    }
    void setTextColor(const Color4B& color) {
        _textColor = color;
        markDirty();
    }
    const Color4B& getTextColor() const { return _textColor; }
    void setFontName(const std::string& fontFile) {
        _fontFile = fontFile;
        adaptSize();
        markDirty();
    }
    const std::string& getFontName() const { return _fontFile; }
    void setFontSize(float size) {
        _fontSize = size;
        adaptSize();
        markDirty();
    }
    float getFontSize() const { return _fontSize; }
    void setTextHorizontalAlignment(TextHAlignment a) {
        _hAlign = a;
        markDirty();
    }
    TextHAlignment getTextHorizontalAlignment() const { return _hAlign; }
    void setTextVerticalAlignment(TextVAlignment a) {
        _vAlign = a;
        markDirty();
    }
    TextVAlignment getTextVerticalAlignment() const { return _vAlign; }

    // Setting the text by program also honours the maximum length.
    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    // Length in characters (UTF-8 code points).
    size_t getStringLength() const;

    void setMaxLengthEnabled(bool enabled);
    bool isMaxLengthEnabled() const { return _maxLengthEnabled; }
    void setMaxLength(int characters);
    int getMaxLength() const { return _maxLength; }

    void addEventListener(EventCallback callback) { _eventCallback = std::move(callback); }

    // Immediate attachment / detachment.
    void attachWithIME();
    void detachWithIME();
    bool isAttachedWithIME() const;
    // Deferred: performed by the next `update`.
    void setAttachWithIME(bool attach) { _pendingAttach = attach; }
    bool getAttachWithIME() const { return _pendingAttach; }
    void setDetachWithIME(bool detach) { _pendingDetach = detach; }
    bool getDetachWithIME() const { return _pendingDetach; }
    void update(float dt) override;

    // Input from the input method (used by the director). Text beyond the
    // maximum length is dropped; a newline detaches instead of inserting.
    void insertText(const std::string& utf8);
    void deleteBackward();

    // The field attached to the input method, if any.
    static TextField* getAttachedField();

    void onTouchEnded(Touch* touch, EventTouch* event) override;
    void onExit() override;
    void draw(Renderer* renderer, const AffineTransform& transform) override;

protected:
    bool drawsOnlyTrackedState() const override;
    Size getAdaptedSize() const override;
    void fireEvent(EventType type);

    std::string _text;
    std::string _placeholder;
    std::string _fontFile;
    float _fontSize = 12.0f;
    Color4B _textColor = Color4B(255, 255, 255, 255);
    Color4B _placeholderColor = Color4B(166, 166, 166, 255);
    TextHAlignment _hAlign = TextHAlignment::Left;
    TextVAlignment _vAlign = TextVAlignment::Top;
    bool _maxLengthEnabled = false;
    int _maxLength = 0;
    bool _pendingAttach = false;
    bool _pendingDetach = false;
    EventCallback _eventCallback;
};

} // namespace zeng
