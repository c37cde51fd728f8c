/*
 * Edits one line of UTF-8 text and links it to the on-screen keyboard. A tap only sets a pending
 * flag; update then attaches the field, which makes it the single receiver of insertText and
 * deleteBackward until it detaches. Lengths and cuts are counted in code points, so a character is
 * never split. Edits adapt the size, mark the node dirty and then fire the event, so a listener
 * sees the finished state.
 */
#include "engine/TextField.h"

#include "engine/Director.h"

#include <typeinfo>

namespace zeng {

namespace {
// The one field that has the keyboard, or null. It holds no reference, so the destructor must
// clear it.
TextField* g_attached = nullptr;

size_t utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Byte length of the first `chars` code points.
size_t utf8Prefix(const std::string& s, size_t chars) {
    // Stops at the lead byte of the first character beyond the limit. For "aé" (3 bytes), 1
    // character gives 1 byte and 2 give all 3.
    size_t i = 0, n = 0;
    while (i < s.size()) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (n == chars) return i;
            ++n;
        }
        ++i;
    }
    return s.size();
}
} // namespace

bool TextField::drawsOnlyTrackedState() const {
    return typeid(*this) == typeid(TextField);
}

TextField* TextField::create() {
    return createAutoreleased<TextField>();
}

TextField* TextField::create(const std::string& placeholder, const std::string& fontFile, float fontSize) {
    TextField* f = create();
    if (!f) return nullptr;
    f->_placeholder = placeholder;
    f->_fontFile = fontFile;
    f->_fontSize = fontSize;
    f->adaptSize();
    return f;
}

bool TextField::init() {
    if (!Widget::init()) return false;
    setTouchEnabled(true);
    _ignoreContentAdapt = true;
    // Deferred attach and detach requests are carried out in update, so the field has to be
    // scheduled.
    scheduleUpdate();
    return true;
}

TextField::~TextField() {
    if (g_attached == this) g_attached = nullptr;
}

TextField* TextField::getAttachedField() {
    return g_attached;
}

size_t TextField::getStringLength() const {
    return utf8Length(_text);
}

void TextField::setString(const std::string& text) {
    _text = text;
    markDirty();
    // Cuts silently: unlike insertText, setting the text by program fires no event.
    if (_maxLengthEnabled && _maxLength >= 0 && utf8Length(_text) > size_t(_maxLength))
        _text.resize(utf8Prefix(_text, size_t(_maxLength)));
    adaptSize();
}

void TextField::setMaxLengthEnabled(bool enabled) {
    _maxLengthEnabled = enabled;
    // Setting the current text again applies the limit to what is already there.
    setString(_text);
}

void TextField::setMaxLength(int characters) {
    _maxLength = characters < 0 ? 0 : characters;
    setString(_text);
}

Size TextField::getAdaptedSize() const {
    return measureTextPoints(_text.empty() ? _placeholder : _text, _fontFile, _fontSize);
}

bool TextField::isAttachedWithIME() const {
    return g_attached == this;
}

void TextField::fireEvent(EventType type) {
    if (!_eventCallback) return;
    // The listener may drop the last reference to this field or replace the callback, so both are
    // held for the length of the call.
    RefPtr<TextField> keep(this);
    EventCallback callback = _eventCallback;
    callback(this, type);
}

void TextField::attachWithIME() {
    _pendingAttach = false;
    if (g_attached == this) return;
    // The old field hides the keyboard and reports its detachment before this one shows it again
    // and reports attachment.
    if (g_attached) g_attached->detachWithIME();
    g_attached = this;
    markDirty(); // the caret shows
    Director::getInstance()->setKeyboardVisible(true);
    fireEvent(EventType::ATTACH_WITH_IME);
}

void TextField::detachWithIME() {
    _pendingDetach = false;
    if (g_attached != this) return;
    g_attached = nullptr;
    markDirty();
    Director::getInstance()->setKeyboardVisible(false);
    fireEvent(EventType::DETACH_WITH_IME);
}

void TextField::update(float) {
    // With both requests pending, the field attaches and then detaches in the same update, and
    // both events fire.
    if (_pendingAttach) attachWithIME();
    if (_pendingDetach) detachWithIME();
}

void TextField::insertText(const std::string& utf8) {
    if (g_attached != this || utf8.empty()) return;
    std::string text = utf8;
    size_t nl = text.find_first_of("\r\n");
    bool detach = nl != std::string::npos;
    // Only the part before the first line break is kept: "ab\ncd" inserts "ab", drops "cd" and
    // then detaches.
    if (detach) text.resize(nl);
    if (_maxLengthEnabled) {
        size_t have = utf8Length(_text);
        // With a maximum of 5 and 3 characters present, room is 2, so "xyz" is cut to "xy". A full
        // field gets an empty string and no INSERT_TEXT event.
        size_t room = have >= size_t(_maxLength) ? 0 : size_t(_maxLength) - have;
        text.resize(utf8Prefix(text, room));
    }
    if (!text.empty()) {
        _text += text;
        adaptSize();
        markDirty();
        fireEvent(EventType::INSERT_TEXT);
    }
    if (detach) detachWithIME();
}

void TextField::deleteBackward() {
    if (g_attached != this || _text.empty()) return;
    size_t n = utf8Length(_text);
    // Removes a whole code point: "aé" shrinks from 3 bytes to 1.
    _text.resize(utf8Prefix(_text, n - 1));
    adaptSize();
    markDirty();
    fireEvent(EventType::DELETE_BACKWARD);
}

void TextField::onTouchEnded(Touch* touch, EventTouch* event) {
    // Keeps the field alive through the base handler, since its members are used afterwards.
    RefPtr<TextField> keep(this);
    Widget::onTouchEnded(touch, event);
    // A tap on the field asks for the keyboard; it opens on the next update.
    if (_enabled && _touchEnabled) setAttachWithIME(true);
}

void TextField::onExit() {
    // Leaving the scene gives up the keyboard, and the listener hears the detachment before the
    // base class exits.
    if (g_attached == this) detachWithIME();
    Widget::onExit();
}

void TextField::draw(Renderer* renderer, const AffineTransform&) {
    const Size& s = getContentSize();
    Color3B tint = getDisplayedColor();
    bool placeholder = _text.empty();
    const Color4B& base = placeholder ? _placeholderColor : _textColor;
    // The node's colour scales each channel: 200 under a tint of 128 gives 200 * 128 / 255 = 100.
    // Alpha is left as it is.
    Color4B c(uint8_t(base.r * tint.r / 255), uint8_t(base.g * tint.g / 255), uint8_t(base.b * tint.b / 255), base.a);
    Rect box(0, 0, s.width, s.height);
    renderer->drawText(placeholder ? _placeholder : _text, _fontFile, _fontSize, box, _hAlign, _vAlign, c);
    if (isAttachedWithIME()) {
        // Caret after the text.
        Size ts = measureTextPoints(_text, _fontFile, _fontSize);
        // The caret stands 1 point past the text. Centred text 40 wide in a box of 100 puts it at
        // 50 + 20 + 1 = 71. An empty field ignores the placeholder's width.
        float x = 1.0f;
        if (!placeholder) {
            if (_hAlign == TextHAlignment::Left) x = ts.width + 1.0f;
            else if (_hAlign == TextHAlignment::Center) x = s.width * 0.5f + ts.width * 0.5f + 1.0f;
            else x = s.width - 1.0f;
        } else if (_hAlign == TextHAlignment::Center) {
            x = s.width * 0.5f;
        } else if (_hAlign == TextHAlignment::Right) {
            x = s.width - 1.0f;
        }
        float h = _fontSize;
        // y grows upwards, so top alignment subtracts the caret height: a box 30 high with font
        // size 20 gives 10, against 5 for centre and 0 for bottom.
        float y0 = s.height - h;
        if (_vAlign == TextVAlignment::Center) y0 = s.height * 0.5f - h * 0.5f;
        else if (_vAlign == TextVAlignment::Bottom) y0 = 0;
        renderer->drawLine(Vec2(x, y0), Vec2(x, y0 + h), Color4F(Color4B(_textColor)));
    }
}

} // namespace zeng
