// Test support: a volume column style with every fallback resolved, as a style's column list gives it.

import { profileStyleDefaults, volumeColumns, type VolumeColumn, type VolumeColumnStyle } from "../style";

export function resolveColumn(col: VolumeColumnStyle): VolumeColumn {
  return volumeColumns({ ...profileStyleDefaults, volumes: [col] })[0];
}
