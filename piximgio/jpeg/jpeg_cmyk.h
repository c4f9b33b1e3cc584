#pragma once
// Internal: conversion of the JPEG reader's CMYK scanlines to RGB, through the
// file's embedded ICC profile when it has a usable one, else by the plain
// formula for the inverted inks that Adobe applications store (255 = no ink).
// The JPEG reader calls these between library calls that may longjmp, so they
// are plain functions over an opaque heap object and never throw.

#include <cstddef>
#include <cstdint>

namespace piximgio::internal {

struct CmykTransform;

// A transform through the profile, or null when the profile cannot be parsed
// or prepared (the caller then uses the plain formula).
CmykTransform* CreateCmykTransform(const std::uint8_t* profile, std::size_t size) noexcept;
void DestroyCmykTransform(CmykTransform* transform) noexcept;

// width pixels of four stored samples to three bytes each; a null transform
// means the plain formula: c' = k - ((255 - c) * k >> 8).
void ConvertCmykRow(const CmykTransform* transform, std::uint8_t* dst, const std::uint8_t* src,
                    int width) noexcept;

}  // namespace piximgio::internal
