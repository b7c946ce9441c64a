import { Building2, ExternalLink, Globe, Mail, ShieldCheck, type LucideIcon } from 'lucide-react'
import type { ReactNode } from 'react'
import { SUPPORT_EMAIL, WEBSITE_URL } from '../../config'
import { MAKER } from './terms'
import { cn } from '../../components/cn'

const LINK = 'text-xs font-bold text-slate-700 transition hover:text-blue-500 dark:text-slate-200'

function LinkTile({ Icon, label, children }: { Icon: LucideIcon; label: string; children: ReactNode }) {
  return (
    <div className="flex flex-1 items-center gap-3 rounded-xl bg-slate-50 p-4 dark:bg-slate-900/40">
      <Icon size={18} className="shrink-0 text-blue-500" />
      <div className="min-w-0">
        <div className="text-[10px] font-semibold text-slate-400 uppercase">{label}</div>
        {children}
      </div>
    </div>
  )
}

// Both links leave the page: the host hands a new-window link and a mailto:
// link to the desktop's default handler.
export function MakerCard() {
  return (
    <section className="relative overflow-hidden rounded-xl border border-slate-200 bg-white p-6 shadow-sm dark:border-slate-800 dark:bg-[#0e1017]">
      <div className="pointer-events-none absolute -top-16 -right-16 size-36 rounded-full bg-blue-500/10 blur-[64px] dark:bg-blue-500/5" />
      <div className="pointer-events-none absolute -bottom-16 -left-16 size-36 rounded-full bg-indigo-500/10 blur-[64px] dark:bg-indigo-500/5" />
      <div className="relative flex items-center gap-4">
        <div className="flex size-16 shrink-0 items-center justify-center rounded-2xl bg-blue-50 text-blue-600 dark:bg-blue-900/20 dark:text-blue-400">
          <Building2 size={28} />
        </div>
        <div>
          <h3 className="text-xl font-bold">{MAKER}</h3>
          <p className="text-xs text-slate-400">
            Lightweight, local-first desktop software and secure automation for the tools your team relies on.
          </p>
          <p className="mt-1 flex items-center gap-1 text-xs font-semibold text-blue-600">
            <ShieldCheck size={14} />
            Harvio is an official release of Quorvane Technologies · v2.0
          </p>
        </div>
      </div>
      <div className="relative mt-6 flex flex-col gap-3 border-t border-slate-100 pt-6 md:flex-row dark:border-slate-800">
        <LinkTile Icon={Globe} label="Official Website">
          <a
            href={WEBSITE_URL}
            target="_blank"
            rel="noopener noreferrer"
            className={cn(LINK, 'flex items-center gap-1')}
          >
            <span className="truncate">{WEBSITE_URL}</span>
            <ExternalLink size={12} className="shrink-0" />
          </a>
        </LinkTile>
        <LinkTile Icon={Mail} label="Contact & Support">
          <a href={`mailto:${SUPPORT_EMAIL}`} className={cn(LINK, 'block truncate')}>
            {SUPPORT_EMAIL}
          </a>
        </LinkTile>
      </div>
    </section>
  )
}
