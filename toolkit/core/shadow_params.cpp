#include "toolkit/core/shadow_params.h"

namespace zvui {

bool ShadowParams::SetSize(int size) {
  if (size < -20 || size > 20) return false;
  m_Size = size;
  return true;
}

bool ShadowParams::SetSharpness(unsigned sharpness) {
  if (sharpness > 20) return false;
  m_Sharpness = sharpness;
  return true;
}

bool ShadowParams::SetDarkness(unsigned darkness) {
  if (darkness > 255) return false;
  m_Darkness = darkness;
  return true;
}

bool ShadowParams::SetPosition(int x, int y) {
  if (x < -20 || x > 20 || y < -20 || y > 20) return false;
  m_OffsetX = x;
  m_OffsetY = y;
  return true;
}

unsigned ShadowParams::AlphaAt(int distance) const {
  // The shadow is darkest under the window and fades out over (sharpness + 1) pixels
  // beyond the size; a larger sharpness makes a softer, wider edge.
  const int spread = static_cast<int>(m_Sharpness) + 1;
  const int outside = distance - m_Size;
  if (outside <= 0) return m_Darkness;
  if (outside >= spread) return 0;
  const int remaining = spread - outside;
  // Quadratic fall-off looks closer to a blur than a linear ramp.
  return static_cast<unsigned>(m_Darkness * remaining * remaining / (spread * spread));
}

Rect ShadowParams::ShadowRect(const Rect& owner) const {
  const int extent = (m_Size > 0 ? m_Size : 0) + static_cast<int>(m_Sharpness) + 1;
  return Rect(owner.left + m_OffsetX - extent, owner.top + m_OffsetY - extent, owner.right + m_OffsetX + extent,
              owner.bottom + m_OffsetY + extent);
}

ShadowParams ShadowParams::Scaled(const DpiScale& scale) const {
  ShadowParams p = *this;
  p.m_Size = scale.ToDevice(m_Size);
  p.m_Sharpness = static_cast<unsigned>(scale.ToDevice(static_cast<int>(m_Sharpness) + 1) - 1);
  p.m_OffsetX = scale.ToDevice(m_OffsetX);
  p.m_OffsetY = scale.ToDevice(m_OffsetY);
  return p;
}

}  // namespace zvui
