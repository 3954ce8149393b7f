// Workspaces are shared by every window: a save in one page reaches the other through
// the storage event, and loading it there applies the saved settings.
import { expect, test } from "../support/fixtures";

test("two pages share a saved workspace through the storage event", async ({ h }) => {
  const a = await h.open("/__fixtures/?case=workspaces", { fake: { label: "main" } });
  const b = await h.open("/__fixtures/?case=workspaces", { fake: { label: "chart-2" } });
  await b.getByTestId("settings").waitFor();

  await a.getByRole("button", { name: "Change settings" }).click();
  await a.getByLabel("Workspace name").fill("Morning");
  await a.getByRole("button", { name: "Save workspace" }).click();
  await expect(a.getByRole("status")).toHaveText("Workspace “Morning” saved");

  const list = b.getByRole("list", { name: "Workspaces" });
  await expect(list.getByRole("button")).toHaveText(["Morning"]);
  await expect(b.getByTestId("settings")).toHaveText('{"view":"multi","periodMinutes":30}');
  await list.getByRole("button", { name: "Morning" }).click();
  await expect(b.getByTestId("settings")).toHaveText('{"view":"composite","periodMinutes":15}');
  await expect(b.getByRole("status")).toHaveText("Workspace “Morning” loaded");
  await h.shot(b, "workspaces-shared");

  // An unnamed save in the second page appears in the first.
  await b.getByLabel("Workspace name").fill("");
  await b.getByRole("button", { name: "Save workspace" }).click();
  await expect(a.getByRole("list", { name: "Workspaces" }).getByRole("button")).toHaveText(["Morning", "Workspace 2"]);
});
