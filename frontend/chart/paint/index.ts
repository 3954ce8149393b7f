// The TPO chart's painters: pure functions of a 2D context and plain data.

export * from "./context";
export * from "./rectBatch";
export * from "./shapeBatch";
export * from "./text";
export * from "./profileStats";
export * from "./liveClose";
export * from "./overlays";
export * from "./frame";
export * from "./columnLook";
export * from "./columnPassRecords";
export * from "./columnPass";
export * from "./sessionVolume";
export * from "./marks";
export * from "./axes";
export * from "./paintProfiles";
export * from "./equalWidth";
