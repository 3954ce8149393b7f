export { cx } from "./cx";
export { appVersion, modKeyLabel, modKeyLabelFor } from "./app-info";
export { useBlockedPress, BlockedNote, type BlockedPress } from "./blocked";
export { Switch, type SwitchProps } from "./Switch";
export { Tooltip } from "./Tooltip";
export { HelpTip, helpCardDelayMs } from "./HelpTip";
export { HoverCard, type HoverCardProps } from "./HoverCard";
export { IconButton, type IconButtonProps } from "./IconButton";
export { Modal, type ModalProps } from "./Modal";
export { ConfirmDialog, type ConfirmDialogProps } from "./ConfirmDialog";
export { Kbd, HistoryNote } from "./small";
export {
  ToastProvider,
  useToast,
  toastErrorMs,
  toastMs,
  type ToastFn,
  type ToastTone,
  type ToastOptions,
} from "./toast";
export { helpCards, type HelpCard, type HelpCardKey } from "./help-cards";
export { helpCardsOn, setHelpCardsOn } from "./help-switch";
export { placeTooltip, placeHelpCard, type AnchorBox, type Placement } from "./placement";
