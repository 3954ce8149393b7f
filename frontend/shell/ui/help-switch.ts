// One switch per page for the help cards; the chart window keeps it equal to its
// "helpCards" preference.

export let helpCardsOn = true;

export function setHelpCardsOn(on: boolean): void {
  helpCardsOn = on;
}
