import { exitProcess } from "../../core/facilities";

/** Ends the program from the agreement screen; a failure leaves the screen as it is. */
export async function quitApp(): Promise<void> {
  try {
    await exitProcess(0);
  } catch {
    // nothing to do: the declined screen stays
  }
}
