/*
 * Checks sub-picture textures and their allocator against a real Direct3D 7 device, reading pixels
 * back to see what was drawn. An allocator is given a maximum size, then a current size, and hands
 * out a shared static picture or new dynamic ones. Pixels are written between Lock and Unlock, and
 * Unlock records the dirty rectangle that ClearDirtyRect and CopyTo then work from. Blend finally
 * draws a picture onto the device's target. Colours carry an inverted alpha: a zero top byte is
 * opaque, while kTransparentSubPixel lets the target show.
 */
#include "playback/presenters/d3d7subpicture.h"

#include <gtest/gtest.h>

#include "tests/playback/presenters/d3d7testdevice.h"

namespace {

CComPtr<ISubPictureAllocator> MakeAllocator(IDirect3DDevice7* pDevice, SIZE maxsize) {
  return CComPtr<ISubPictureAllocator>(new CD3D7SubPictureAllocator(pDevice, maxsize));
}

TEST(SubPicture, TextureSidesArePowersOfTwoNotBelowTheMaximum) {
  // The side is the smallest power of two that is not below n: 384 gives 512, 600 gives 1024, and
  // 1024 stays as it is. Zero gives 1, so a side is never zero.
  struct Case { int n, side; } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {384, 512}, {600, 1024}, {800, 1024}, {1024, 1024}};
  for (const auto& c : cases) EXPECT_EQ(c.side, TextureSide(c.n)) << c.n;
}

TEST(SubPicture, AllocatorMakesArgbTexturesOfPowerOfTwoSides) {
  D3D7TestDevice dev;
  ASSERT_TRUE(dev.Device());
  auto pAllocator = MakeAllocator(dev.Device(), SIZE{800, 600});
  EXPECT_TRUE(pAllocator->IsDynamicWriteOnly());
  CComPtr<ISubPictureSurface> pStatic, pStaticAgain, pDynamic;
  ASSERT_EQ(S_OK, pAllocator->GetStatic(&pStatic));
  ASSERT_EQ(S_OK, pAllocator->GetStatic(&pStaticAgain));
  EXPECT_EQ(pStatic.p, pStaticAgain.p);  // made once
  ASSERT_EQ(S_OK, pAllocator->AllocDynamic(&pDynamic));
  EXPECT_NE(pStatic.p, pDynamic.p);
  for (ISubPictureSurface* p : {pStatic.p, pDynamic.p}) {
    // GetObject returns an untyped pointer; for these pictures it is the DirectDraw texture
    // surface itself.
    auto* pTexture = static_cast<IDirectDrawSurface7*>(p->GetObject());
    DDSURFACEDESC2 ddsd = {};
    ddsd.dwSize = sizeof(ddsd);
    ASSERT_EQ(DD_OK, pTexture->GetSurfaceDesc(&ddsd));
    // The 800 x 600 asked for is rounded up side by side, and 600 also passes 512, so both sides
    // become 1024. GetMaxSize below reports this texture size and not the size that was asked for.
    EXPECT_EQ(1024u, ddsd.dwWidth);
    EXPECT_EQ(1024u, ddsd.dwHeight);
    EXPECT_EQ(32u, ddsd.ddpfPixelFormat.dwRGBBitCount);
    EXPECT_EQ(0xFF000000u, ddsd.ddpfPixelFormat.dwRGBAlphaBitMask);
    EXPECT_TRUE(ddsd.ddsCaps.dwCaps & DDSCAPS_TEXTURE);
    SIZE maxsize = {};
    p->GetMaxSize(&maxsize);
    EXPECT_EQ(1024, maxsize.cx);
    EXPECT_EQ(1024, maxsize.cy);
  }
}

TEST(SubPicture, AllocatorHandsOutItsCurrentSizeAndVideoRectangle) {
  D3D7TestDevice dev;
  ASSERT_TRUE(dev.Device());
  auto pAllocator = MakeAllocator(dev.Device(), SIZE{320, 240});
  // Both are set before AllocDynamic, since the new picture takes over the allocator's size and
  // video rectangle as they stand then.
  pAllocator->SetCurSize(SIZE{300, 200});
  pAllocator->SetCurVideoRect(RECT{10, 20, 290, 180});
  CComPtr<ISubPictureSurface> pDynamic;
  ASSERT_EQ(S_OK, pAllocator->AllocDynamic(&pDynamic));
  SubPictureSurfaceDesc desc;
  ASSERT_EQ(S_OK, pDynamic->GetDesc(desc));
  EXPECT_EQ(300, desc.w);
  EXPECT_EQ(200, desc.h);
  EXPECT_EQ(32, desc.bpp);
  // A description from GetDesc carries no pixel pointer; bits is filled in by Lock.
  EXPECT_EQ(nullptr, desc.bits);
  EXPECT_EQ(20, desc.videoRect.top);
  EXPECT_EQ(290, desc.videoRect.right);
}

TEST(SubPicture, SizeIsScaledDownToTheMaximumKeepingItsShape) {
  D3D7TestDevice dev;
  ASSERT_TRUE(dev.Device());
  // A 512 x 384 maximum comes from a 512 x 512 texture; the shape rule is on the texture's size.
  auto pAllocator = MakeAllocator(dev.Device(), SIZE{512, 384});
  CComPtr<ISubPictureSurface> pSubPic;
  ASSERT_EQ(S_OK, pAllocator->AllocDynamic(&pSubPic));
  SIZE maxsize = {};
  pSubPic->GetMaxSize(&maxsize);
  ASSERT_EQ(512, maxsize.cx);
  // Width is fitted first, then height, each scaling the other side along. 1024 x 576 becomes 512
  // wide and 576 * 512 / 1024 = 288 high. 2048 x 4096 first becomes 512 x 1024, still too tall,
  // and then 256 x 512. A size that fits, such as 400 x 300, is not enlarged.
  struct Case { SIZE asked, got; } cases[] = {
      {{1024, 576}, {512, 288}},  // too wide
      {{256, 1024}, {128, 512}},  // too tall
      {{2048, 4096}, {256, 512}},  // both, width first
      {{400, 300}, {400, 300}},
  };
  for (const auto& c : cases) {
    pSubPic->SetSize(c.asked);
    SubPictureSurfaceDesc desc;
    ASSERT_EQ(S_OK, pSubPic->GetDesc(desc));
    EXPECT_EQ(c.got.cx, desc.w) << c.asked.cx << "x" << c.asked.cy;
    EXPECT_EQ(c.got.cy, desc.h) << c.asked.cx << "x" << c.asked.cy;
  }
}

TEST(SubPicture, UnlockMarksTheChangedAreaGrownByOnePixelWithinTheSize) {
  D3D7TestDevice dev;
  ASSERT_TRUE(dev.Device());
  auto pAllocator = MakeAllocator(dev.Device(), SIZE{128, 128});
  pAllocator->SetCurSize(SIZE{100, 100});
  CComPtr<ISubPictureSurface> pSubPic;
  ASSERT_EQ(S_OK, pAllocator->AllocDynamic(&pSubPic));
  // In the third case 95 - 1 gives 94 and 3 + 1 gives 4, while -6 and 131 are clamped to 0 and
  // 100. The limit is the current size of 100, not the 128 texels of the texture. No rectangle at
  // all means the whole current size.
  struct Case { RECT changed; bool given; RECT dirty; } cases[] = {
      {{10, 10, 20, 20}, true, {9, 9, 21, 21}},
      {{0, 0, 100, 100}, true, {0, 0, 100, 100}},
      {{95, -5, 130, 3}, true, {94, 0, 100, 4}},
      {{}, false, {0, 0, 100, 100}},
  };
  // The cases share one picture, so they also show that Unlock replaces the dirty rectangle
  // instead of adding to it: the third result is small although the second covered the whole size.
  for (const auto& c : cases) {
    SubPictureSurfaceDesc desc;
    ASSERT_EQ(S_OK, pSubPic->Lock(desc));
    EXPECT_NE(nullptr, desc.bits);
    // The pitch is in bytes, so a row of 100 pixels needs at least 400; it may be longer.
    EXPECT_GE(desc.pitch, 100 * 4);
    pSubPic->Unlock(c.given ? &c.changed : nullptr);
    RECT dirty = {};
    pSubPic->GetDirtyRect(&dirty);
    EXPECT_TRUE(::EqualRect(&dirty, &c.dirty)) << dirty.left << "," << dirty.top << "," << dirty.right << ","
                                                << dirty.bottom;
  }
}

TEST(SubPicture, ClearingFillsTheDirtyAreaOnceAndEmptiesIt) {
  D3D7TestDevice dev;
  ASSERT_TRUE(dev.Device());
  auto pAllocator = MakeAllocator(dev.Device(), SIZE{64, 64});
  pAllocator->SetCurSize(SIZE{64, 64});
  CComPtr<ISubPictureSurface> pSubPic;
  ASSERT_EQ(S_OK, pAllocator->GetStatic(&pSubPic));
  auto* pTexture = static_cast<IDirectDrawSurface7*>(pSubPic->GetObject());
  ASSERT_EQ(S_OK, pSubPic->ClearDirtyRect(0x80112233));  // the whole texture is dirty at first
  EXPECT_EQ(0x80112233u, ReadPixel32(pTexture, 63, 63));
  // The clear above emptied the dirty rectangle, so this one has nothing to fill. S_FALSE tells
  // that apart from a clear that wrote pixels, and the old colour stays.
  EXPECT_EQ(S_FALSE, pSubPic->ClearDirtyRect(kTransparentSubPixel));
  RECT changed = {4, 4, 8, 8};
  SubPictureSurfaceDesc desc;
  ASSERT_EQ(S_OK, pSubPic->Lock(desc));
  pSubPic->Unlock(&changed);
  ASSERT_EQ(S_OK, pSubPic->ClearDirtyRect(kTransparentSubPixel));
  // The rectangle 4 to 8 was grown to 3 to 9 with the far edge excluded. So 3 and 8 are the
  // outermost cleared pixels, and 2 and 9 keep the earlier colour.
  EXPECT_EQ(kTransparentSubPixel, ReadPixel32(pTexture, 3, 3));
  EXPECT_EQ(kTransparentSubPixel, ReadPixel32(pTexture, 8, 8));
  EXPECT_EQ(0x80112233u, ReadPixel32(pTexture, 9, 9));
  EXPECT_EQ(0x80112233u, ReadPixel32(pTexture, 2, 2));
}

TEST(SubPicture, CopyCarriesTimesRectanglesAndTheDirtyPixels) {
  D3D7TestDevice dev;
  ASSERT_TRUE(dev.Device());
  auto pAllocator = MakeAllocator(dev.Device(), SIZE{64, 64});
  pAllocator->SetCurSize(SIZE{64, 48});
  CComPtr<ISubPictureSurface> pStatic, pDynamic;
  ASSERT_EQ(S_OK, pAllocator->GetStatic(&pStatic));
  ASSERT_EQ(S_OK, pAllocator->AllocDynamic(&pDynamic));
  // A new picture is dirty all over; clearing it first gives the static picture known transparent
  // pixels around the square drawn below.
  pStatic->ClearDirtyRect(kTransparentSubPixel);
  SubPictureSurfaceDesc desc;
  ASSERT_EQ(S_OK, pStatic->Lock(desc));
  for (int y = 10; y < 20; ++y)
    for (int x = 10; x < 20; ++x) reinterpret_cast<uint32_t*>(static_cast<BYTE*>(desc.bits) + y * desc.pitch)[x] = 0x00FF0000;
  RECT changed = {10, 10, 20, 20};
  pStatic->Unlock(&changed);
  pStatic->SetStart(1000);
  pStatic->SetStop(2000);
  ASSERT_EQ(S_OK, pStatic->CopyTo(pDynamic));
  EXPECT_EQ(1000, pDynamic->GetStart());
  EXPECT_EQ(2000, pDynamic->GetStop());
  RECT dirty = {};
  pDynamic->GetDirtyRect(&dirty);
  // The copy takes over the source's dirty rectangle, 10 to 20 grown to 9 to 21.
  EXPECT_EQ(9, dirty.left);
  EXPECT_EQ(21, dirty.bottom);
  auto* pTexture = static_cast<IDirectDrawSurface7*>(pDynamic->GetObject());
  EXPECT_EQ(0x00FF0000u, ReadPixel32(pTexture, 15, 15));
  // Pixel (9, 9) lies in the grown border, outside the drawn square, so the transparent edge must
  // have been copied along with the red.
  EXPECT_EQ(kTransparentSubPixel, ReadPixel32(pTexture, 9, 9));
}

TEST(SubPicture, BlendDrawsOpaquePixelsAtTheDestinationAndLetsTransparentOnesThrough) {
  D3D7TestDevice dev(320, 240);
  ASSERT_TRUE(dev.Device());
  auto pAllocator = MakeAllocator(dev.Device(), SIZE{64, 64});
  pAllocator->SetCurSize(SIZE{64, 64});
  CComPtr<ISubPictureSurface> pSubPic;
  ASSERT_EQ(S_OK, pAllocator->GetStatic(&pSubPic));
  pSubPic->ClearDirtyRect(kTransparentSubPixel);
  SubPictureSurfaceDesc desc;
  ASSERT_EQ(S_OK, pSubPic->Lock(desc));
  for (int y = 0; y < 32; ++y)  // the top half opaque green
    for (int x = 0; x < 64; ++x) reinterpret_cast<uint32_t*>(static_cast<BYTE*>(desc.bits) + y * desc.pitch)[x] = 0x0000FF00;
  // No rectangle is passed, so the whole picture counts as changed.
  pSubPic->Unlock(nullptr);

  DDBLTFX fx = {};
  fx.dwSize = sizeof(fx);
  fx.dwFillColor = 0x000000FF;  // blue video
  ASSERT_EQ(DD_OK, dev.Target()->Blt(NULL, NULL, NULL, DDBLT_COLORFILL | DDBLT_WAIT, &fx));
  // The picture's 64 rows cover 128 rows of the target from y = 50, so the green half ends at 50 +
  // 2 * 32 = 114. Of the points read below, y = 80 lies in the green half and y = 160 in the
  // transparent one; x = 90 and x = 240 lie left and right of the span 100 to 228.
  RECT src = {0, 0, 64, 64}, dst = {100, 50, 228, 178};  // twice the size
  ASSERT_EQ(S_OK, pSubPic->Blend(&src, &dst, nullptr));
  // The mask drops the top byte, so the checks depend on the colour channels alone.
  EXPECT_EQ(0x0000FF00u, ReadPixel32(dev.Target(), 164, 80) & 0xFFFFFF);   // top half: green
  EXPECT_EQ(0x000000FFu, ReadPixel32(dev.Target(), 164, 160) & 0xFFFFFF);  // bottom half: video
  EXPECT_EQ(0x000000FFu, ReadPixel32(dev.Target(), 90, 80) & 0xFFFFFF);    // outside
  EXPECT_EQ(0x000000FFu, ReadPixel32(dev.Target(), 240, 80) & 0xFFFFFF);
  EXPECT_EQ(E_POINTER, pSubPic->Blend(nullptr, &dst, nullptr));
}

}  // namespace
