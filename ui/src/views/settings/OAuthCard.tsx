import { KeyRound, ShieldAlert } from 'lucide-react'
import type { SettingsForm } from './settingsForm'
import { CARD, CardTitle, Field, FIELD } from './fields'
import { cn } from '../../components/cn'

interface Props {
  form: SettingsForm
  onChange: (fields: Partial<SettingsForm>) => void
}

export function OAuthCard({ form, onChange }: Props) {
  return (
    <section className={CARD}>
      <CardTitle
        icon={<KeyRound size={18} className="text-blue-500" />}
        title="Zoom OAuth Integration"
        subtitle="Configure your credentials from the Zoom App Marketplace."
      />
      <div className="grid grid-cols-2 gap-4">
        <Field label="Client ID" htmlFor="client_id">
          <input
            id="client_id"
            type="text"
            autoComplete="off"
            placeholder="Enter Zoom Client ID"
            value={form.client_id}
            onChange={(e) => onChange({ client_id: e.target.value })}
            className={FIELD}
          />
        </Field>
        <Field label="Client Secret" htmlFor="client_secret">
          <input
            id="client_secret"
            type="password"
            autoComplete="off"
            placeholder="Enter Zoom Client Secret"
            value={form.client_secret}
            onChange={(e) => onChange({ client_secret: e.target.value })}
            className={FIELD}
          />
        </Field>
      </div>
      <div className="mt-4">
        <Field label="OAuth Redirect URI" htmlFor="redirect_uri">
          <input
            id="redirect_uri"
            type="text"
            readOnly
            value={form.redirect_uri}
            className={cn(FIELD, 'bg-slate-50 text-slate-400 dark:bg-slate-900/40')}
          />
        </Field>
        <p className="mt-1.5 flex items-center gap-1 text-[9px] text-slate-400">
          <ShieldAlert size={12} className="shrink-0 text-amber-500" />
          You must add this exact Redirect URI to your Zoom App Credentials settings.
        </p>
      </div>
    </section>
  )
}
