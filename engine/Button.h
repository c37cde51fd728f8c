#pragma once
// Push button with normal, pressed and disabled pictures and an optional title.
// The pressed picture shows while a touch holds the button and stays on it.
#include "engine/Widget.h"

namespace zeng {

class Button : public Widget {
public:
    static Button* create();
    static Button* create(const std::string& normal, const std::string& pressed = "",
                          const std::string& disabled = "");
    bool init() override;

    void loadTextures(const std::string& normal, const std::string& pressed,
                      const std::string& disabled = "");
    void loadTextureNormal(const std::string& fileName);
    void loadTexturePressed(const std::string& fileName);
    void loadTextureDisabled(const std::string& fileName);
    const std::string& getNormalFile() const { return _normalName; }
    const std::string& getPressedFile() const { return _pressedName; }
    const std::string& getDisabledFile() const { return _disabledName; }
    // Size in pixels of the normal picture (zero when none or missing).
    Size getNormalTextureSize() const;

    // Nine-slice drawing of all three pictures with the same cap insets
    // (picture pixels, from the top-left); without it pictures stretch.
    void setScale9Enabled(bool enabled) {
        _scale9 = enabled;
        markDirty();
    }
    bool isScale9Enabled() const { return _scale9; }
    void setCapInsets(const Rect& capInsets) {
        _capInsets = capInsets;
        _capInsetsSet = true;
        markDirty();
    }
    const Rect& getCapInsets() const { return _capInsets; }

    void setTitleText(const std::string& text) {
        _title = text;
        markDirty();
    }
    const std::string& getTitleText() const { return _title; }
    void setTitleFontName(const std::string& fontFile) {
        _titleFont = fontFile;
        markDirty();
    }
    void setTitleFontSize(float size) {
        _titleSize = size;
        markDirty();
    }
    void setTitleColor(const Color3B& color) {
        _titleColor = color;
        markDirty();
    }

    void draw(Renderer* renderer, const AffineTransform& transform) override;

protected:
    Size getAdaptedSize() const override;
    bool drawsOnlyTrackedState() const override;
    Texture* currentTexture() const;

    std::string _normalName, _pressedName, _disabledName;
    RefPtr<Texture> _normal, _pressed, _disabled;
    bool _scale9 = false;
    Rect _capInsets;
    bool _capInsetsSet = false;
    std::string _title;
    std::string _titleFont;
    float _titleSize = 14.0f;
    Color3B _titleColor = Color3B::WHITE;
};

} // namespace zeng
