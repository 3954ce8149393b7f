import { useState } from "react";
import type { NoticePackage, Notices } from "../notices";

function PackageList({ title, packages }: { title: string; packages: NoticePackage[] }) {
  return (
    <section>
      <h4 className="vm-agreement-h4">{title}</h4>
      <ul className="vm-notices-list">
        {packages.map((p) => (
          <li key={`${p.name}@${p.version}`}>
            <span className="vm-notices-name">{p.name}</span> {p.version} · {p.licence}
          </li>
        ))}
      </ul>
    </section>
  );
}

// Some licence files run to megabytes: a text is laid out only once it is opened.
function Licence({ id, body }: { id: string; body: string }) {
  const [open, setOpen] = useState(false);
  return (
    <details className="vm-notices-licence" onToggle={(e) => setOpen(e.currentTarget.open)}>
      <summary>{id}</summary>
      {open ? <pre>{body}</pre> : null}
    </details>
  );
}

/** The licences of the packages the program is built from. */
export function NoticesView({ notices }: { notices: Notices }) {
  return (
    <div className="vm-notices">
      <h3 className="vm-agreement-h3">Third-party notices</h3>
      <p className="vm-agreement-p">Generated {notices.generated}.</p>
      <PackageList title="Front-end packages" packages={notices.frontend} />
      <PackageList title="Native libraries" packages={notices.native} />
      <section>
        <h4 className="vm-agreement-h4">Licence texts</h4>
        {Object.entries(notices.licences).map(([id, body]) => (
          <Licence key={id} id={id} body={body} />
        ))}
      </section>
    </div>
  );
}
