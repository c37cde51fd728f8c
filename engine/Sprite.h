#pragma once
// A picture as a node; its content size is the picture's size (1 pixel = 1 point).
#include "engine/Node.h"
#include "engine/Renderer.h"

namespace zeng {

class Sprite : public Node {
public:
    static Sprite* create();
    static Sprite* create(const std::string& fileName);
    bool init() override;

    // Loads the picture by name; false (and an empty box drawn) when missing.
    bool setTexture(const std::string& fileName);
    Texture* getTexture() const { return _texture.get(); }
    const std::string& getFileName() const { return _fileName; }
    // Picture size in pixels (zero when missing).
    Size getTextureSize() const;

    void setBlendMode(BlendMode mode) {
        _blend = mode;
        markDirty();
    }
    BlendMode getBlendMode() const { return _blend; }
    void setFlippedX(bool f) {
        _flipX = f;
        markDirty();
    }
    void setFlippedY(bool f) {
        _flipY = f;
        markDirty();
    }

    void draw(Renderer* renderer, const AffineTransform& transform) override;

protected:
    bool drawsOnlyTrackedState() const override;

    std::string _fileName;
    RefPtr<Texture> _texture;
    BlendMode _blend = BlendMode::Alpha;
    bool _flipX = false;
    bool _flipY = false;
};

} // namespace zeng
